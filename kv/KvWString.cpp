/*
 * Implements the wide string. It supplies the WCHAR traits that the shared string template is
 * instantiated with, conversions from narrow text and back, collation, and byte-stream input and
 * output. Reading goes through Reader: its constructor empties the body in place or replaces it,
 * add grows the body as characters arrive, and its destructor terminates and trims the body.
 * readUntil, readFile and readToken each drive a Reader with their own stop rule. Output writes
 * each character as two bytes, low byte first, with fill padding.
 */
#include "kv/KvWString.h"

#include "kv/KvError.h"
#include "kv/KvMessage.h"
#include "platform/kernel/Crt.h"

#include <bit>
#include <istream>
#include <memory>
#include <ostream>

namespace {

// ASCII maps the same in every locale and takes the short way.
WCHAR mapCase(WCHAR c, bool upper) {
    if (c < 0x80) {
        if (upper)
            return c >= u'a' && c <= u'z' ? WCHAR(c - 0x20) : c;
        return c >= u'A' && c <= u'Z' ? WCHAR(c + 0x20) : c;
    }
    // Characters at or above 0x80 go through the runtime's locale-dependent mapping.
    return upper ? crt_towupper(c) : crt_towlower(c);
}

} // namespace

template <>
struct KvStringTraits<WCHAR> {
    static int exactValue(WCHAR c) { return c; }
    static int compareExact(const WCHAR* a, const WCHAR* b, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        }
        return 0;
    }
    static WCHAR lower(WCHAR c) { return mapCase(c, false); }
    static WCHAR upper(WCHAR c) { return mapCase(c, true); }
    static int foldedValue(WCHAR c) { return lower(c); }
    // Comparison folds to lower case and the hash folds to upper case; for ASCII, characters that
    // compare equal folded also hash alike.
    static uint32_t foldedHashValue(WCHAR c) { return upper(c); }

    // Pairs of characters as little-endian 32-bit words; an odd last character alone.
    static uint32_t exactHash(const WCHAR* text, uint32_t n) {
        // The hash is seeded with the length. Example: "ab" starts at 2, rotates to 64, then XORs
        // 0x00620061, giving 0x00620021.
        uint32_t h = n;
        uint32_t i = 0;
        for (; n - i >= 2; i += 2)
            h = std::rotl(h, 5) ^ (uint32_t(text[i]) | uint32_t(text[i + 1]) << 16);
        if (i < n)
            h = std::rotl(h, 5) ^ uint32_t(text[i]);
        return h;
    }

    // The wide slice answers every bad index, KV_NPOS included, with [INDEX].
    static void raiseSliceIndex(uint32_t i, uint32_t extent) {
        KvFormattedMessage message(KvToolsMessages::Index(), unsigned(i), unsigned(extent));
        KvRaiseIndexError(KvIndexError(message));
    }
};

#include "kv/KvStringImpl.inl"

// These explicit instantiations are what the header's extern template declarations refer other
// units to.
template struct KvStringBody<WCHAR>;
template class KvStringImpl<WCHAR, KvWString>;
template class KvStringSlice<WCHAR, KvWString>;

// Conversions.

KvWString::KvWString(const char* text, multiByteTag) {
    convertMultiByte(text, KvCString::lengthOf(text));
}

KvWString::KvWString(const char* text, uint32_t n, multiByteTag) {
    if (!text || n == 0)
        return;
    // The conversion reads zero-terminated text, and the caller's may not be.
    KvCString terminated(text, n);
    convertMultiByte(terminated.data(), n);
}

KvWString::KvWString(const KvCString& text, multiByteTag) {
    convertMultiByte(text.data(), text.length());
}

void KvWString::convertMultiByte(const char* text, uint32_t n) {
    if (!text || n == 0)
        return;
    // Each character takes at least one byte, so n + 1 wide characters always suffice;
    // short text stays off the heap.
    constexpr uint32_t kStackChars = 64;
    WCHAR stackBuffer[kStackChars];
    std::unique_ptr<WCHAR[]> heapBuffer;
    WCHAR* buffer = stackBuffer;
    size_t room = kStackChars;
    // Text of 64 characters or more goes on the heap with n + 1 slots; for example, n = 63 still
    // fits the 64 stack slots.
    if (n >= kStackChars) {
        room = size_t(n) + 1;
        heapBuffer.reset(new WCHAR[room]);
        buffer = heapBuffer.get();
    }
    size_t count = crt_mbstowcs(buffer, text, room);
    // On an invalid sequence, or a count beyond n, the string is left as it was (empty from the
    // constructors).
    if (count == size_t(-1) || count > n)
        return;
    *this = KvWString(buffer, uint32_t(count));
}

KvWString::KvWString(const char* text) : KvWString(text, KvCString::lengthOf(text)) {}

// A null text gets a zero capacity, and returns at once along with empty text.
KvWString::KvWString(const char* text, uint32_t n) : KvStringImpl(KvCapacity(text ? n : 0)) {
    if (!text || n == 0)
        return;
    // Each byte is read as unsigned first, so a char of -1 becomes 0x00FF rather than
    // sign-extending.
    for (uint32_t i = 0; i < n; ++i)
        text_[i] = static_cast<unsigned char>(text[i]);
    body()->length = n;
    text_[n] = 0;
}

KvWString::KvWString(const KvCString& text) : KvWString(text.data(), text.length()) {}

KvCString KvWString::toMultiByteText(bool* usedDefault) const {
    if (usedDefault)
        *usedDefault = false;
    // Room is each character's worst byte count plus one for the terminator, counted in 64 bits so
    // it cannot wrap; for example, 10 characters at 3 bytes each give 31.
    uint64_t room = uint64_t(length()) * uint32_t(crt_mb_cur_max()) + 1;
    if (room - 1 > kMaxLength)
        return KvCString();
    std::unique_ptr<char[]> buffer(new char[room]);
    size_t count = crt_wcstombs(buffer.get(), text_, size_t(room));
    // Any character the runtime refuses fails the whole call and sends the text to the
    // per-character fallback.
    if (count == size_t(-1))
        return toMultiByteTextWithDefaults(usedDefault);
    // A count that fills the whole room leaves no terminator, so it is treated as failure.
    if (count >= room)
        return KvCString();
    return KvCString(buffer.get(), uint32_t(count));
}

// The runtime refuses a whole text for one character its code page lacks: each character
// is converted alone, and one it refuses becomes '?' for each of its units, as the
// system's conversion puts its default character.
KvCString KvWString::toMultiByteTextWithDefaults(bool* usedDefault) const {
    const int most = crt_mb_cur_max();
    KvCString narrow;
    // Conversion stops at an embedded zero character; nothing after it is converted.
    for (uint32_t i = 0; i < length() && text_[i] != 0;) {
        // A high surrogate (D800-DBFF) followed by a low one (DC00-DFFF) is converted as one unit
        // pair.
        const bool pair = i + 1 < length() && text_[i] >= 0xD800 && text_[i] <= 0xDBFF &&
                          text_[i + 1] >= 0xDC00 && text_[i + 1] <= 0xDFFF;
        const uint32_t units = pair ? 2 : 1;
        const WCHAR one[3] = {text_[i], pair ? text_[i + 1] : WCHAR(0), 0};
        char bytes[16] = {};
        const size_t count = crt_wcstombs(bytes, one, 2 * size_t(most) + 1);
        if (count == size_t(-1) || count > 2 * size_t(most)) {
            narrow.append("??", units);
            if (usedDefault)
                *usedDefault = true;
        } else {
            narrow.append(bytes, uint32_t(count));
        }
        i += units;
    }
    return narrow;
}

KvCString KvWString::truncatedToBytes() const {
    // Made at full length and then overwritten; for example, U+0141 keeps 0x41.
    KvCString narrow('\0', length());
    for (uint32_t i = 0; i < length(); ++i)
        narrow(i) = static_cast<char>(text_[i] & 0xFF);
    return narrow;
}

// A null text is compared as the empty string.
int KvWString::collate(const WCHAR* text) const { return crt_wcscoll(text_, text ? text : u""); }

KvWString KvWString::collationKey() const { return transformed(crt_wcsxfrm); }

// Character streams.

// Collects the characters of one read into the string's body, growing it as it fills.
class KvWString::Reader {
public:
    Reader(KvWString& s, std::istream& in, Growth growth) : s_(s), in_(in), growth_(growth) {
        uint32_t initial = std::max(initialCapacity(), 1u);
        // The body is reused only when no other string shares it and it is big enough; otherwise a
        // fresh body is adopted, so other holders keep their text.
        if (!s_.body()->isShared() && s_.capacity() >= initial) {
            s_.body()->length = 0;
            s_.text_[0] = 0;
        } else {
            s_.adopt(Body::request(initial, 0));
        }
    }
    ~Reader() {
        Body* b = s_.body();
        s_.text_[b->length] = 0;
        // The body is trimmed once its unused capacity exceeds maxWaste.
        if (b->capacity - b->length > maxWaste())
            s_.rebody(roundedCapacity(b->length));
    }

    // The next character, or false after setting the stream's failure at a short read.
    bool take(WCHAR& c) {
        unsigned char bytes[2];
        std::streambuf* buffer = in_.rdbuf();
        std::streamsize got = 0;
        // sgetn may deliver fewer bytes than asked, so the loop repeats until both bytes have
        // arrived. For example, bytes 0x41 0x00 give u'A'. A single odd trailing byte is consumed
        // and lost.
        while (buffer && got < 2) {
            std::streamsize k = buffer->sgetn(reinterpret_cast<char*>(bytes) + got, 2 - got);
            if (k <= 0)
                break;
            got += k;
        }
        if (got < 2) {
            in_.setstate(std::ios_base::eofbit | std::ios_base::failbit);
            return false;
        }
        c = WCHAR(bytes[0] | bytes[1] << 8);
        return true;
    }

    // Gives the last character taken back to the stream.
    void putBack() {
        std::streambuf* buffer = in_.rdbuf();
        // Two steps back undo both bytes of the last character; the second step is taken only when
        // the first succeeded.
        if (buffer && buffer->sungetc() != std::char_traits<char>::eof())
            buffer->sungetc();
    }

    bool add(WCHAR c) {
        Body* b = s_.body();
        if (b->length == b->capacity) {
            // "next" grows by doubling; "increment" grows by a fixed step of at least 1.
            uint32_t grown = growth_ == Growth::next
                                 ? KvNextCapacity(b->capacity, sizeof(WCHAR))
                                 : b->capacity + std::max(resizeIncrement(), 1u);
            // When KvNextCapacity raises and its handler returns, it answers 0, which lands here.
            // The stream fails, and the characters read so far are kept.
            if (grown <= b->capacity || grown > kMaxLength) {
                in_.setstate(std::ios_base::failbit);
                return false;
            }
            s_.rebody(grown);
            b = s_.body();
        }
        s_.text_[b->length++] = c;
        return true;
    }

    // Skips white space; false at the end of the stream, else c is the first other
    // character.
    bool skipWhite(WCHAR& c) {
        // The white space skipped is consumed; c holds the first other character, which is not yet
        // stored.
        while (take(c)) {
            if (!crt_iswspace(c))
                return true;
        }
        return false;
    }

private:
    KvWString& s_;
    std::istream& in_;
    Growth growth_;
};

std::istream& KvWString::readUntil(std::istream& in, WCHAR delim, bool skipWhite) {
    // On a stream that is not good, the string is left untouched, because no Reader is built.
    if (!in.good()) {
        in.setstate(std::ios_base::failbit);
        return in;
    }
    Reader reader(*this, in, Growth::next);
    WCHAR c = 0;
    bool have = skipWhite ? reader.skipWhite(c) : reader.take(c);
    // The delimiter is consumed but not stored. Text that ends without one is kept, but take has
    // already set eof and fail on the stream.
    while (have && c != delim && reader.add(c))
        have = reader.take(c);
    return in;
}

std::istream& KvWString::readFile(std::istream& in) {
    if (!in.good()) {
        in.setstate(std::ios_base::failbit);
        return in;
    }
    Reader reader(*this, in, Growth::next);
    WCHAR c;
    // The read runs until take fails, so a complete read always leaves eof and fail set.
    while (reader.take(c) && reader.add(c)) {
    }
    return in;
}

std::istream& KvWString::readLine(std::istream& in, bool skipWhite) {
    return readUntil(in, u'\n', skipWhite);
}

std::istream& KvWString::readString(std::istream& in) { return readUntil(in, 0, false); }

std::istream& KvWString::readToDelim(std::istream& in, WCHAR delim, bool skipWhite) {
    return readUntil(in, delim, skipWhite);
}

std::istream& KvWString::readToken(std::istream& in) {
    // The width is read and reset before the good check, so it is reset even when the read fails.
    std::streamsize width = in.width(0);
    if (!in.good()) {
        in.setstate(std::ios_base::failbit);
        return in;
    }
    Reader reader(*this, in, Growth::increment);
    WCHAR c;
    // Input that is all white space leaves the string empty and the stream at eof with fail set.
    if (!reader.skipWhite(c))
        return in;
    for (std::streamsize n = 0;;) {
        // The character is stored first, then counted, and only then is the next one taken. With
        // width 3 and input "abcd", the read stops after 'c' and leaves 'd' unread.
        if (!reader.add(c) || (width > 0 && ++n == width) || !reader.take(c))
            break;
        if (crt_iswspace(c)) {
            // The white space that ends a token is given back, so the next read sees it.
            reader.putBack();
            break;
        }
    }
    return in;
}

std::istream& operator>>(std::istream& in, KvWString& s) { return s.readToken(in); }

std::ostream& operator<<(std::ostream& out, const KvWString& s) {
    std::streamsize width = out.width(0);
    uint32_t n = s.length();
    // Padding is counted in 64 bits; for example, width 5 and length 3 give 2 fill characters.
    uint64_t padding = width > 0 && uint64_t(width) > n ? uint64_t(width) - n : 0;
    // Only left adjustment pads after the text; internal and unset adjustment pad before it.
    bool left = (out.flags() & std::ios_base::adjustfield) == std::ios_base::left;
    // Each pad character goes out as the fill byte followed by a zero byte, as a wide character
    // low byte first.
    const char fill[2] = {out.fill(), 0};
    auto pad = [&] {
        for (uint64_t i = 0; i < padding && out.good(); ++i)
            out.write(fill, 2);
    };
    if (!left)
        pad();
    // Writing stops at the first failed write.
    for (uint32_t i = 0; i < n && out.good(); ++i) {
        const char bytes[2] = {char(s.data()[i] & 0xFF), char(s.data()[i] >> 8)};
        out.write(bytes, 2);
    }
    if (left)
        pad();
    return out;
}
