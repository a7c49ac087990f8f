// The characters of a text run: 8-bit or 16-bit character codes tagged with the code set
// (code kind) they belong to. The output drivers read them one by one and make converted
// copies in the code set a printer font needs.
//
// Code sets: 1 and 2 are single-byte sets no converter serves; 16 is the wide set the
// process-wide converter translates from and to; 17 to 23 are double-byte sets; 3 to 12, 14,
// 15 and 24 to 52 are single-byte sets, into which a wide text converts one byte a character.
//
// Stored form after the object base's part: version word 1, length (16-bit unsigned), width
// code (32-bit: 1 for 8-bit, 2 for 16-bit characters), code set (32-bit), then the
// characters (length bytes, or length 16-bit units).
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

// The characters of a text: data is the allocation (when owned), chars the current first
// character, count the number of characters. Owned characters are allocated with
// GTextString::AllocateChars.
struct GTextBuffer {
    LONG owned = 0;
    void* data = nullptr;
    const void* chars = nullptr;
    ULONG count = 0;
};

// What a conversion to code set 2 passes each 16-bit character through.
class GTextTranslator {
public:
    virtual ~GTextTranslator() = default;
    virtual WORD Translate(WORD character) = 0;

protected:
    GTextTranslator() = default;
    GTextTranslator(const GTextTranslator&) = default;
    GTextTranslator& operator=(const GTextTranslator&) = default;
};

class GTextString : public MPersistentObject {
    M_CLASS(GTextString, MPersistentObject, 802, Trusted);
    M_STORED_FORM(GTextString);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr LONG kWide = 16;

    // Memory for owned characters, and its release (null is let be).
    static void* AllocateChars(size_t bytes);
    static void FreeChars(void* data);

    // No characters, length 0, width code 0, code set 0.
    GTextString();
    // Takes the record as its buffer, without a copy: its characters are freed with the text
    // when the record owns them.
    GTextString(const GTextBuffer& buffer, WORD length, LONG widthCode, LONG kind);
    // The same length, width code and code set, the characters in an own allocation.
    GTextString(const GTextString& other);
    GTextString& operator=(const GTextString&) = delete;
    // The source's characters in the target code set (see the implementation for the rules):
    // translator serves a conversion to code set 2 (null: the characters as they are); the
    // other conversions use the process-wide converter, without which every converted
    // character is 0.
    GTextString(const GTextString& source, LONG targetKind, GTextTranslator* translator);
    ~GTextString() override;

    // The same object; else the same class and object base part, equal length, width code
    // and code set, and equal characters.
    bool IsSameContents(const MPersistentObject* other) const override;

    // Copies characters it only borrows into an own allocation; answers the characters.
    virtual const void* OwnCharacters();

    WORD GetLength() const { return length_; }
    LONG GetCharSize() const { return widthCode_; }
    LONG GetKind() const { return kind_; }
    // Null when there are no characters.
    const void* GetChars() const { return length_ != 0 ? buffer_.chars : nullptr; }
    // The character at index (below the length) as a byte for width code 1 or a 16-bit unit
    // for width code 2; 0 for any other width code or an index past the characters.
    WORD GetCharAt(WORD index) const;
    const GTextBuffer& GetBuffer() const { return buffer_; }

private:
    void Save(MFieldWriter out) const;
    // A restore of version 1 replaces the characters by an own copy of those read. A width
    // code other than 1 or 2, or characters cut short, fail the restore and leave the text as
    // it was.
    void Restore(MFieldReader in);
    // Frees owned characters and takes an own allocation of n characters of width bytes
    // each (an all-zero record for n = 0); answers where to write them.
    BYTE* Allocate(WORD n, LONG width);
    void Free();
    // The source's characters, as many as this text's length and width take, into to (zeros
    // when the source has none); nothing when to is null.
    void CopyFrom(const GTextString& source, BYTE* to);

    GTextBuffer buffer_;
    WORD length_ = 0;
    LONG widthCode_ = 0;
    LONG kind_ = 0;
};
