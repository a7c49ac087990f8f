/*
 * Implements text runs whose characters sit in a GTextBuffer that is either owned (allocated with
 * AllocateChars and freed with the text) or borrowed from a caller's record. GetCharAt hides the
 * 1- or 2-byte width. The copying and converting constructors write a new owned buffer through
 * Allocate, which first frees what is held. The converting constructor picks one of six paths from
 * the source and target code sets. Restore reads every value before it touches the text.
 */
#include "graphics/GTextString.h"

#include "graphics/GCodeConverter.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <cstring>
#include <new>
#include <vector>

KV_REGISTER_CLASS(GTextString);

namespace {

// Any width code but 2, including 0, counts as one byte a character.
size_t BytesPerChar(LONG widthCode) { return widthCode == 2 ? 2 : 1; }

// Code sets 3 to 12, 14, 15 and 24 to 52: a wide character converts to one byte.
bool IsSingleByteKind(LONG kind) {
    return (kind >= 3 && kind <= 12) || kind == 14 || kind == 15 || (kind >= 24 && kind <= 52);
}

void PutWord(BYTE* to, WORD index, WORD value) { std::memcpy(to + 2 * size_t(index), &value, 2); }

} // namespace

void* GTextString::AllocateChars(size_t bytes) { return ::operator new(bytes); }

void GTextString::FreeChars(void* data) {
    if (data)
        ::operator delete(data);
}

GTextString::GTextString() = default;

GTextString::GTextString(const GTextBuffer& buffer, WORD length, LONG widthCode, LONG kind)
    : buffer_(buffer), length_(length), widthCode_(widthCode), kind_(kind) {}

GTextString::GTextString(const GTextString& other)
    : MPersistentObject(other), length_(other.length_), widthCode_(other.widthCode_),
      kind_(other.kind_) {
    // buffer_ is still empty here, so Allocate frees nothing; for length 0 it answers null and
    // CopyFrom writes nothing.
    CopyFrom(other, Allocate(length_, widthCode_));
}

GTextString::GTextString(const GTextString& source, LONG targetKind, GTextTranslator* translator)
    : MPersistentObject(source), length_(source.length_), widthCode_(source.widthCode_),
      kind_(targetKind) {
    const WORD n = length_;
    GCodeConverter* converter = nullptr;
    // The converter is looked up on the first converted character only; when none is available
    // every such character becomes 0.
    auto convert = [&](WORD code, bool toWide, LONG kind) -> WORD {
        if (!converter)
            converter = GetCodeConverter();
        if (!converter)
            return 0;
        return toWide ? converter->ToWide(code, kind) : converter->FromWide(code, kind);
    };

    if (targetKind == source.kind_) {
        CopyFrom(source, Allocate(n, widthCode_));
    } else if (targetKind == 2) {
        // The width stays the source's: bytes are copied, 16-bit characters translated.
        BYTE* to = Allocate(n, widthCode_);
        if (to && widthCode_ == 2) {
            for (WORD i = 0; i < n; ++i) {
                const WORD c = source.GetCharAt(i);
                PutWord(to, i, translator ? translator->Translate(c) : c);
            }
        } else {
            CopyFrom(source, to);
        }
    } else if (source.kind_ == 1 || source.kind_ == 2 || targetKind == 1) {
        widthCode_ = 1;
        BYTE* to = Allocate(n, widthCode_);
        if (to)
            std::memset(to, 0, n);
    } else if (source.kind_ == kWide && IsSingleByteKind(targetKind)) {
        widthCode_ = 1;
        BYTE* to = Allocate(n, widthCode_);
        // Example: a wide text to set 5 passes each 16-bit code through FromWide and keeps its low
        // byte.
        for (WORD i = 0; to && i < n; ++i)
            to[i] = BYTE(convert(source.GetCharAt(i), false, targetKind));
    } else if (targetKind == kWide) {
        widthCode_ = 2;
        BYTE* to = Allocate(n, widthCode_);
        // A source in any set but 1, 2 and 16, e.g. double-byte set 20, goes to 16-bit wide codes
        // through ToWide with the source's set.
        for (WORD i = 0; to && i < n; ++i)
            PutWord(to, i, convert(source.GetCharAt(i), true, source.kind_));
    } else {
        // A source in another code set than the wide one goes to wide first: its codes mean
        // nothing to the converter's from-wide side as they stand.
        widthCode_ = 2;
        BYTE* to = Allocate(n, widthCode_);
        for (WORD i = 0; to && i < n; ++i) {
            WORD code = source.GetCharAt(i);
            // A wide source, such as set 16 to double-byte set 18, skips the first step; set 20 to
            // set 18 goes through ToWide(code, 20) and then FromWide(wide, 18).
            if (source.kind_ != kWide)
                code = convert(code, true, source.kind_);
            PutWord(to, i, convert(code, false, targetKind));
        }
    }
}

GTextString::~GTextString() { Free(); }

void GTextString::CopyFrom(const GTextString& source, BYTE* to) {
    if (!to)
        return;
    // The byte count comes from this text's length and width, which every caller keeps equal to
    // the source's.
    const size_t bytes = size_t(length_) * BytesPerChar(widthCode_);
    if (source.buffer_.chars)
        std::memcpy(to, source.buffer_.chars, bytes);
    else
        std::memset(to, 0, bytes);
}

void GTextString::Free() {
    if (buffer_.owned)
        FreeChars(buffer_.data);
    // Resetting to an all-zero record keeps a second Free, or a later Allocate, from releasing the
    // same memory again.
    buffer_ = GTextBuffer{};
}

BYTE* GTextString::Allocate(WORD n, LONG width) {
    Free();
    if (n == 0)
        return nullptr;
    // For example 3 characters at width 2 take 6 bytes; data serves as both the allocation and the
    // first character, and count is n.
    auto* data = static_cast<BYTE*>(AllocateChars(n * BytesPerChar(width)));
    buffer_ = GTextBuffer{1, data, data, n};
    return data;
}

WORD GTextString::GetCharAt(WORD index) const {
    if (index >= length_ || !buffer_.chars)
        return 0;
    const auto* bytes = static_cast<const BYTE*>(buffer_.chars);
    if (widthCode_ == 1)
        return bytes[index];
    if (widthCode_ != 2)
        return 0;
    WORD value = 0;
    std::memcpy(&value, bytes + 2 * size_t(index), 2);
    return value;
}

const void* GTextString::OwnCharacters() {
    // Owned characters, or none, are answered as they are; only borrowed ones are copied, length ×
    // width bytes, e.g. 8 for 4 wide characters.
    if (length_ != 0 && buffer_.chars && !buffer_.owned) {
        const size_t bytes = length_ * BytesPerChar(widthCode_);
        void* data = AllocateChars(bytes);
        std::memcpy(data, buffer_.chars, bytes);
        buffer_ = GTextBuffer{1, data, data, length_};
    }
    return GetChars();
}

bool GTextString::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GTextString* same = SameClass(*this, other);
    if (!same || !MPersistentObject::IsSameContents(other) || length_ != same->length_ ||
        widthCode_ != same->widthCode_ || kind_ != same->kind_)
        return false;
    // A shared buffer or an empty text needs no reading; past this, one side without characters
    // makes them unequal.
    if (buffer_.chars == same->buffer_.chars || length_ == 0)
        return true;
    if (!buffer_.chars || !same->buffer_.chars)
        return false;
    for (WORD i = 0; i < length_; ++i)
        if (GetCharAt(i) != same->GetCharAt(i))
            return false;
    return true;
}

void GTextString::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutUShort(length_)
        .PutLong(widthCode_)
        .PutLong(kind_);
    for (WORD i = 0; i < length_; ++i) {
        if (widthCode_ == 1)
            out.PutUChar(BYTE(GetCharAt(i)));
        else if (widthCode_ == 2)
            out.PutUShort(GetCharAt(i));
    }
}

void GTextString::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    WORD length = 0;
    LONG widthCode = 0;
    LONG kind = 0;
    if (!in.GetUShort(length) || !in.GetLong(widthCode) || !in.GetLong(kind))
        return;
    if (widthCode != 1 && widthCode != 2) {
        in.Fail();
        return;
    }
    // Read value by value, so that a stored length never sizes memory ahead of the input.
    std::vector<WORD> chars;
    for (WORD i = 0; i < length; ++i) {
        WORD value = 0;
        BYTE byte = 0;
        // Returning here, before Allocate, leaves the characters and fields as they were.
        if (widthCode == 1 ? !in.GetUChar(byte) : !in.GetUShort(value))
            return;
        chars.push_back(widthCode == 1 ? byte : value);
    }
    // The fields are set only after the new buffer is filled; for length 0 Allocate answers null
    // and the loop does not run.
    BYTE* to = Allocate(length, widthCode);
    for (WORD i = 0; i < length; ++i) {
        if (widthCode == 1)
            to[i] = BYTE(chars[i]);
        else
            PutWord(to, i, chars[i]);
    }
    length_ = length;
    widthCode_ = widthCode;
    kind_ = kind;
}
