// The wide string: 16-bit WCHAR characters in a shared, reference-counted body with copy
// on write (kv/KvStringImpl.h has the design both widths share). Conversions from and to
// narrow multibyte text, case mapping, white space and collation follow the C runtime's
// current locale.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvStringImpl.h"
#include "platform/kernel/WinTypes.h"

#include <iosfwd>

class KvWString;
using KvWStringBody = KvStringBody<WCHAR>;
using KvWStringSlice = KvStringSlice<WCHAR, KvWString>;

class KvWString : public KvStringImpl<WCHAR, KvWString> {
public:
    // Marks narrow text that is converted as multibyte text of the current code page.
    enum multiByteTag { multiByte };

    using KvStringImpl::KvStringImpl;
    using KvStringImpl::operator=;
    KvWString() = default;

    // Narrow text converted by the C runtime's multibyte-to-wide conversion; a failed
    // conversion gives an empty string.
    KvWString(const char* text, multiByteTag);
    KvWString(const char* text, uint32_t n, multiByteTag);
    KvWString(const KvCString& text, multiByteTag);
    // 8-bit text widened byte by byte, each value unchanged.
    explicit KvWString(const char* text);
    KvWString(const char* text, uint32_t n);
    explicit KvWString(const KvCString& text);

    // Narrow copy through the C runtime's wide-to-multibyte conversion. A character that
    // the runtime's code page cannot show becomes the default character '?', as the
    // system's own conversion makes it, rather than losing the whole text; usedDefault,
    // when given, tells whether any did (the text then cannot come back as it was).
    KvCString toMultiByteText(bool* usedDefault = nullptr) const;
    // Narrow copy keeping the low byte of each character.
    KvCString truncatedToBytes() const;

    int collate(const WCHAR* text) const;
    KvWString collationKey() const;

    // Reads from a byte stream, each character two bytes, low byte first. The string is
    // emptied first; a short read sets the stream's failure (and end) and ends the read.
    // All characters up to the end of the stream.
    std::istream& readFile(std::istream& in);
    // Up to a line feed, which is consumed and not stored.
    std::istream& readLine(std::istream& in, bool skipWhite = false);
    // Up to a zero character, which is consumed.
    std::istream& readString(std::istream& in);
    // Up to delim, which is consumed; with skipWhite, leading white space is skipped.
    std::istream& readToDelim(std::istream& in, WCHAR delim = u'\n', bool skipWhite = false);
    // Skips white space, then reads up to the next white space, which stays in the
    // stream; a non-zero field width limits the characters and is reset to 0.
    std::istream& readToken(std::istream& in);

private:
    enum class Growth { next, increment };
    KvCString toMultiByteTextWithDefaults(bool* usedDefault) const;
    class Reader;
    void convertMultiByte(const char* text, uint32_t n);
    std::istream& readUntil(std::istream& in, WCHAR delim, bool skipWhite);
};

// Reads a token.
std::istream& operator>>(std::istream& in, KvWString& s);
// Writes the characters, two bytes each, padded with the fill character to the field
// width (after the text when left-adjusted, else before it); the width is reset to 0.
std::ostream& operator<<(std::ostream& out, const KvWString& s);

extern template class KvStringImpl<WCHAR, KvWString>;
extern template class KvStringSlice<WCHAR, KvWString>;
