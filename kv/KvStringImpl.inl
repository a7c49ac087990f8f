// The members of the string template, included by the two files that instantiate it
// (KvCString.cpp and KvWString.cpp) after they have defined their KvStringTraits.
#pragma once

#include "kv/KvBinaryFile.h"
#include "kv/KvError.h"
#include "kv/KvStringImpl.h"
#include "kv/KvVirtualStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace kvstring {

// Raised by every splice and slice whose region does not lie in the string.
inline void raiseSubstring(uint32_t start, uint32_t extent, uint32_t length) {
    KvFormattedMessage message(KvToolsMessages::Substring(), int(start), unsigned(extent),
                               unsigned(length));
    KvRaiseIndexError(KvIndexError(message));
}

// What a bounds-tested reference hands out after the error handler returned.
template <typename Char>
Char& scratch() {
    thread_local Char c;
    c = Char(0);
    return c;
}

// The length of a string that would exceed kMaxLength cannot be represented.
inline bool lengthFits(uint64_t n) {
    if (n <= 0xFFFFFFFEu)
        return true;
    KvRaiseBufferOverflow();
    return false;
}

// Texts are read in pieces of this size, so that a body grows with the input that has
// actually arrived.
constexpr uint32_t kChunkBytes = 64 * 1024;

// The longest narrow text read through a stream's string form. That form is read in one
// call into a body made beforehand, and a stream cannot tell how much it still holds,
// so a stored length above this is refused rather than trusted to size memory.
constexpr uint32_t kLongestStreamText = 16 * 1024 * 1024;

template <typename Char>
void downcase(Char* text, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        text[i] = KvStringTraits<Char>::lower(text[i]);
}

template <typename Char>
void upcase(Char* text, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        text[i] = KvStringTraits<Char>::upper(text[i]);
}

} // namespace kvstring

template <typename Char>
void KvStringBody<Char>::deallocate(KvStringBody* body) {
    // release never hands the static empty body here (it tests isStatic first).
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete)
    ::operator delete(body);
}

template <typename Char>
KvStringBody<Char>* KvStringBody<Char>::request(uint32_t capacity, uint32_t length) {
    if (capacity == 0)
        return empty();
    void* block = ::operator new(sizeof(KvStringBody) + (size_t(capacity) + 1) * sizeof(Char));
    KvStringBody* b = static_cast<KvStringBody*>(block);
    b->refs = 0;
    b->capacity = capacity;
    b->length = length;
    b->text()[length] = Char(0);
    return b;
}

template <typename Char, typename Self>
uint32_t KvStringImpl<Char, Self>::lengthOf(const Char* text) {
    if (!text)
        return 0;
    const Char* end = text;
    while (*end)
        ++end;
    size_t n = size_t(end - text);
    return kvstring::lengthFits(n) ? uint32_t(n) : 0;
}

template <typename Char, typename Self>
uint32_t KvStringImpl<Char, Self>::roundedCapacity(uint32_t n) {
    uint32_t initial = initialCapacity();
    if (n <= initial)
        return initial;
    uint32_t increment = resizeIncrement();
    if (increment == 0)
        return n;
    uint64_t steps = (uint64_t(n) - initial + increment - 1) / increment;
    uint64_t rounded = initial + steps * increment;
    return rounded <= kMaxLength ? uint32_t(rounded) : n;
}

template <typename Char, typename Self>
uint32_t KvStringImpl<Char, Self>::grownCapacity(uint32_t from, uint32_t n, uint32_t exact) {
    if (n <= kGeometricFrom || n <= from)
        return exact;
    uint64_t grown = std::max<uint64_t>(n, uint64_t(from) + from / 2);
    return std::max(exact, roundedCapacity(uint32_t(std::min<uint64_t>(grown, kMaxLength))));
}

template <typename Char, typename Self>
KvStringImpl<Char, Self>::KvStringImpl(KvCapacity n)
    : text_(Body::request(n.value, 0)->text()) {}

template <typename Char, typename Self>
KvStringImpl<Char, Self>::KvStringImpl(const Char* text) : KvStringImpl(text, lengthOf(text)) {}

template <typename Char, typename Self>
KvStringImpl<Char, Self>::KvStringImpl(const Char* text, uint32_t n)
    : text_(Body::request(text ? n : 0, text ? n : 0)->text()) {
    if (text && n)
        std::memcpy(text_, text, size_t(n) * sizeof(Char));
}

template <typename Char, typename Self>
KvStringImpl<Char, Self>::KvStringImpl(Char c)
    : text_(Body::request(std::max(initialCapacity(), 1u), 1)->text()) {
    text_[0] = c;
}

template <typename Char, typename Self>
KvStringImpl<Char, Self>::KvStringImpl(Char c, uint32_t n) : text_(Body::request(n, n)->text()) {
    std::fill_n(text_, n, c);
}

template <typename Char, typename Self>
KvStringImpl<Char, Self>::KvStringImpl(const Slice& slice) : KvStringImpl() {
    if (slice.isNull() || !slice.fits())
        return;
    uint32_t n = slice.length();
    Body* b = Body::request(roundedCapacity(n), n);
    if (n)
        std::memcpy(b->text(), slice.data(), size_t(n) * sizeof(Char));
    text_ = b->text();
}

template <typename Char, typename Self>
Self& KvStringImpl<Char, Self>::operator=(const KvStringImpl& other) {
    if (this != &other && text_ != other.text_) {
        other.body()->retain();
        body()->release();
        text_ = other.text_;
    }
    return self();
}

template <typename Char, typename Self>
Self& KvStringImpl<Char, Self>::operator=(KvStringImpl&& other) noexcept {
    std::swap(text_, other.text_);
    return self();
}

template <typename Char, typename Self>
Self& KvStringImpl<Char, Self>::operator=(const Char* text) {
    uint32_t m = lengthOf(text);
    if (m)
        return splice(0, length(), text, m);
    Body* b = body();
    if (b->isShared()) {
        b->release();
        text_ = Body::empty()->text();
    } else {
        b->length = 0;
        text_[0] = Char(0);
    }
    return self();
}

template <typename Char, typename Self>
void KvStringImpl<Char, Self>::adopt(Body* b) {
    body()->release();
    text_ = b->text();
}

template <typename Char, typename Self>
void KvStringImpl<Char, Self>::rebody(uint32_t capacity) {
    uint32_t n = std::min(length(), capacity);
    Body* b = Body::request(capacity, n);
    if (n)
        std::memcpy(b->text(), text_, size_t(n) * sizeof(Char));
    adopt(b);
}

template <typename Char, typename Self>
uint32_t KvStringImpl<Char, Self>::capacity(uint32_t n) {
    // Reallocating gives a private body, so a shared one is never changed under its
    // other owners.
    if (n > length() && n != capacity())
        rebody(n);
    else
        unshare();
    return capacity();
}

template <typename Char, typename Self>
Self& KvStringImpl<Char, Self>::splice(uint32_t pos, uint32_t n, const Char* text, uint32_t m) {
    uint32_t len = length();
    if (pos > len) {
        kvstring::raiseSubstring(pos, n, len);
        return self();
    }
    n = std::min(n, len - pos);
    if (!text)
        m = 0;
    uint64_t wanted = uint64_t(len) - n + m;
    if (!kvstring::lengthFits(wanted))
        return self();
    uint32_t newLength = uint32_t(wanted);
    uint32_t tail = len - pos - n;
    Body* b = body();
    bool tooWasteful = newLength < len && b->capacity - newLength > maxWaste();
    if (!b->isShared() && b->capacity >= newLength && !tooWasteful && !overlaps(text, m)) {
        if (tail)
            std::memmove(text_ + pos + m, text_ + pos + n, size_t(tail) * sizeof(Char));
        if (m)
            std::memcpy(text_ + pos, text, size_t(m) * sizeof(Char));
        b->length = newLength;
        text_[newLength] = Char(0);
        return self();
    }
    Body* fresh = Body::request(grownCapacity(len, newLength, roundedCapacity(newLength)), newLength);
    Char* t = fresh->text();
    if (pos)
        std::memcpy(t, text_, size_t(pos) * sizeof(Char));
    if (m)
        std::memcpy(t + pos, text, size_t(m) * sizeof(Char));
    if (tail)
        std::memcpy(t + pos + m, text_ + pos + n, size_t(tail) * sizeof(Char));
    adopt(fresh);
    return self();
}

template <typename Char, typename Self>
Self& KvStringImpl<Char, Self>::appendChar(Char c, uint32_t n) {
    uint64_t wanted = uint64_t(length()) + n;
    if (n == 0 || !kvstring::lengthFits(wanted))
        return self();
    uint32_t newLength = uint32_t(wanted);
    if (body()->isShared() || capacity() < newLength)
        rebody(grownCapacity(length(), newLength, newLength));
    std::fill_n(text_ + length(), n, c);
    body()->length = newLength;
    text_[newLength] = Char(0);
    return self();
}

template <typename Char, typename Self>
Self& KvStringImpl<Char, Self>::prependChar(Char c, uint32_t n) {
    uint32_t len = length();
    uint64_t wanted = uint64_t(len) + n;
    if (n == 0 || !kvstring::lengthFits(wanted))
        return self();
    uint32_t newLength = uint32_t(wanted);
    if (!body()->isShared() && capacity() >= newLength) {
        std::memmove(text_ + n, text_, size_t(len) * sizeof(Char));
        body()->length = newLength;
    } else {
        Body* fresh = Body::request(grownCapacity(len, newLength, roundedCapacity(newLength)),
                                    newLength);
        if (len)
            std::memcpy(fresh->text() + n, text_, size_t(len) * sizeof(Char));
        adopt(fresh);
    }
    std::fill_n(text_, n, c);
    text_[newLength] = Char(0);
    return self();
}

template <typename Char, typename Self>
Self& KvStringImpl<Char, Self>::resize(uint32_t n) {
    uint32_t len = length();
    if (n > len)
        return appendChar(Char(' '), n - len);
    if (n < len)
        return remove(n);
    return self();
}

template <typename Char, typename Self>
Char& KvStringImpl<Char, Self>::charAt(uint32_t i) {
    if (i >= length()) {
        KvRaiseIndexOutOfRange(i, length());
        return kvstring::scratch<Char>();
    }
    unshare();
    return text_[i];
}

template <typename Char, typename Self>
Char KvStringImpl<Char, Self>::charAt(uint32_t i) const {
    if (i >= length()) {
        KvRaiseIndexOutOfRange(i, length());
        return Char(0);
    }
    return text_[i];
}

template <typename Char, typename Self>
Self& KvStringImpl<Char, Self>::unshare() {
    Body* b = body();
    if (!b->isStatic() && b->isShared())
        rebody(b->length);
    return self();
}

template <typename Char, typename Self>
Self KvStringImpl<Char, Self>::copy() const {
    return Self(text_, length());
}

template <typename Char, typename Self>
Self KvStringImpl<Char, Self>::concatenate(const Char* a, uint32_t na, const Char* b,
                                           uint32_t nb) {
    Self result;
    uint64_t n = uint64_t(na) + nb;
    if (!kvstring::lengthFits(n))
        return result;
    Body* body = Body::request(roundedCapacity(uint32_t(n)), uint32_t(n));
    if (na)
        std::memcpy(body->text(), a, size_t(na) * sizeof(Char));
    if (nb)
        std::memcpy(body->text() + na, b, size_t(nb) * sizeof(Char));
    result.adopt(body);
    return result;
}

template <typename Char, typename Self>
template <typename Transform>
Self KvStringImpl<Char, Self>::transformed(Transform transform) const {
    size_t n = transform(nullptr, text_, 0);
    if (n == size_t(-1) || n == 0 || n > kMaxLength)
        return Self();
    Self result{KvCapacity(uint32_t(n))};
    if (transform(result.text_, text_, n + 1) != n)
        return Self();
    result.body()->length = uint32_t(n);
    return result;
}

template <typename Char, typename Self>
int KvStringImpl<Char, Self>::compareWith(const Char* text, caseMode mode) const {
    using Traits = KvStringTraits<Char>;
    if (!text)
        text = Body::empty()->text();
    uint32_t len = length();
    for (uint32_t i = 0;; ++i) {
        if (text[i] == Char(0))
            return len > i ? 1 : 0;
        if (i == len)
            return -1;
        int a = mode == exact ? Traits::exactValue(text_[i]) : Traits::foldedValue(text_[i]);
        int b = mode == exact ? Traits::exactValue(text[i]) : Traits::foldedValue(text[i]);
        if (a != b)
            return a > b ? 1 : -1;
    }
}

template <typename Char, typename Self>
int KvStringImpl<Char, Self>::compareWith(const KvStringImpl& other, caseMode mode) const {
    using Traits = KvStringTraits<Char>;
    uint32_t len = length(), otherLen = other.length();
    uint32_t common = std::min(len, otherLen);
    int order = 0;
    if (mode == exact) {
        order = Traits::compareExact(text_, other.text_, common);
    } else {
        for (uint32_t i = 0; i < common && order == 0; ++i) {
            int a = Traits::foldedValue(text_[i]), b = Traits::foldedValue(other.text_[i]);
            order = a - b;
        }
    }
    if (order != 0)
        return order > 0 ? 1 : -1;
    return len == otherLen ? 0 : len < otherLen ? -1 : 1;
}

template <typename Char, typename Self>
uint32_t KvStringImpl<Char, Self>::hash(caseMode mode) const {
    using Traits = KvStringTraits<Char>;
    if (mode == exact)
        return Traits::exactHash(text_, length());
    uint32_t h = length();
    for (uint32_t i = 0; i < length(); ++i)
        h = std::rotl(h, 5) ^ Traits::foldedHashValue(text_[i]);
    return h;
}

template <typename Char, typename Self>
uint32_t KvStringImpl<Char, Self>::findText(const Char* pattern, uint32_t patLen, uint32_t start,
                                            caseMode mode) const {
    using Traits = KvStringTraits<Char>;
    if (!pattern)
        patLen = 0;
    uint32_t len = length();
    if (uint64_t(start) + patLen > len)
        return KV_NPOS;
    if (patLen == 0)
        return start;
    uint32_t lastStart = len - patLen;
    if (mode == exact) {
        for (uint32_t i = start; i <= lastStart; ++i) {
            if (text_[i] == pattern[0] &&
                std::memcmp(text_ + i + 1, pattern + 1, size_t(patLen - 1) * sizeof(Char)) == 0)
                return i;
        }
        return KV_NPOS;
    }
    Char first = Traits::lower(pattern[0]);
    for (uint32_t i = start; i <= lastStart; ++i) {
        if (Traits::lower(text_[i]) != first)
            continue;
        uint32_t k = 1;
        while (k < patLen && Traits::lower(text_[i + k]) == Traits::lower(pattern[k]))
            ++k;
        if (k == patLen)
            return i;
    }
    return KV_NPOS;
}

template <typename Char, typename Self>
uint32_t KvStringImpl<Char, Self>::firstIndexOf(Char c) const {
    const Char* begin = text_;
    const Char* end = begin + length();
    const Char* hit = std::find(begin, end, c);
    return hit == end ? KV_NPOS : uint32_t(hit - begin);
}

template <typename Char, typename Self>
uint32_t KvStringImpl<Char, Self>::lastIndexOf(Char c) const {
    for (uint32_t i = length(); i-- > 0;) {
        if (text_[i] == c)
            return i;
    }
    return KV_NPOS;
}

template <typename Char, typename Self>
uint32_t KvStringImpl<Char, Self>::firstIndexInText(Char c) const {
    for (uint32_t i = 0;; ++i) {
        if (text_[i] == c)
            return i;
        if (text_[i] == Char(0))
            return KV_NPOS;
    }
}

template <typename Char, typename Self>
uint32_t KvStringImpl<Char, Self>::lastIndexInText(Char c) const {
    uint32_t found = KV_NPOS;
    for (uint32_t i = 0;; ++i) {
        if (text_[i] == c)
            found = i;
        if (text_[i] == Char(0))
            return found;
    }
}

template <typename Char, typename Self>
uint32_t KvStringImpl<Char, Self>::firstIndexOfAny(const Char* set, uint32_t n) const {
    if (!set || n == 0)
        return KV_NPOS;
    const Char* begin = text_;
    const Char* end = begin + length();
    const Char* hit = std::find_first_of(begin, end, set, set + n);
    return hit == end ? KV_NPOS : uint32_t(hit - begin);
}

template <typename Char, typename Self>
auto KvStringImpl<Char, Self>::subString(const Char* pattern, uint32_t start, caseMode mode) const
    -> Slice {
    uint32_t patLen = lengthOf(pattern);
    uint32_t at = findText(pattern, patLen, start, mode);
    return at == KV_NPOS ? Slice() : Slice(static_cast<const Self&>(*this), at, patLen);
}

template <typename Char, typename Self>
auto KvStringImpl<Char, Self>::slice(uint32_t start, uint32_t extent) const -> Slice {
    return Slice(static_cast<const Self&>(*this), start, extent);
}

template <typename Char, typename Self>
auto KvStringImpl<Char, Self>::trimmed(unsigned flags, Char c) const -> Slice {
    uint32_t first = 0, end = length();
    if (flags & leading) {
        while (first < end && text_[first] == c)
            ++first;
    }
    if (flags & trailing) {
        while (end > first && text_[end - 1] == c)
            --end;
    }
    if (first == end)
        return Slice();
    return Slice(static_cast<const Self&>(*this), first, end - first);
}

template <typename Char, typename Self>
Self& KvStringImpl<Char, Self>::downcase() {
    unshare();
    kvstring::downcase(text_, length());
    return self();
}

template <typename Char, typename Self>
Self& KvStringImpl<Char, Self>::upcase() {
    unshare();
    kvstring::upcase(text_, length());
    return self();
}

template <typename Char, typename Self>
bool KvStringImpl<Char, Self>::isSevenBit() const {
    return std::all_of(text_, text_ + length(),
                       [](Char c) { return (static_cast<uint32_t>(c) & 0xFFFFu) <= 127; });
}

template <typename Char, typename Self>
template <typename Read>
bool KvStringImpl<Char, Self>::readBody(uint32_t n, Read read) {
    if (n == 0) {
        adopt(Body::empty());
        return true;
    }
    constexpr uint32_t kChunk = kvstring::kChunkBytes / sizeof(Char);
    Body* b = Body::request(std::min(n, kChunk), 0);
    uint32_t got = 0;
    while (got < n) {
        uint32_t want = std::min(n - got, kChunk);
        if (got + want > b->capacity) {
            uint32_t grown = uint32_t(std::min<uint64_t>(n, uint64_t(b->capacity) * 2));
            Body* bigger = Body::request(std::max(grown, got + want), got);
            std::memcpy(bigger->text(), b->text(), size_t(got) * sizeof(Char));
            b->release();
            b = bigger;
        }
        if (!read(b->text() + got, want)) {
            b->release();
            return false;
        }
        got += want;
    }
    if (n > kMaxLength) {
        // Only KV_NPOS is left: no input holds that many characters, and no string could.
        b->release();
        return false;
    }
    b->length = n;
    b->text()[n] = Char(0);
    adopt(b);
    return true;
}

template <typename Char, typename Self>
bool KvStringImpl<Char, Self>::storeToFile(KvBinaryFile& file) const {
    if (!file.writeUInt(length()))
        return false;
    if constexpr (sizeof(Char) == 1)
        return file.writeChars(text_, length());
    else
        return file.writeShorts(reinterpret_cast<const short*>(text_), length());
}

template <typename Char, typename Self>
bool KvStringImpl<Char, Self>::loadFromFile(KvBinaryFile& file) {
    unsigned int n = 0;
    if (!file.readUInt(n))
        return false;
    return readBody(n, [&file](Char* into, uint32_t count) {
        if constexpr (sizeof(Char) == 1)
            return file.readChars(into, count);
        else
            return file.readShorts(reinterpret_cast<short*>(into), count);
    });
}

template <typename Char, typename Self>
bool KvStringImpl<Char, Self>::storeToStream(KvVirtualOutputStream& stream) const {
    stream.write(static_cast<unsigned int>(length()));
    if constexpr (sizeof(Char) == 1) {
        if (stream.stringForm())
            stream.putString(text_, length());
        else
            stream.writeChars(text_, length());
    } else {
        stream.writeUShorts(reinterpret_cast<const unsigned short*>(text_), length());
    }
    return stream.good();
}

template <typename Char, typename Self>
bool KvStringImpl<Char, Self>::loadFromStream(KvVirtualInputStream& stream) {
    unsigned int n = 0;
    stream.read(n);
    if (!stream.good())
        return false;
    if constexpr (sizeof(Char) == 1) {
        if (stream.stringForm())
            return loadWholeText(stream, n);
    }
    return readBody(n, [&stream](Char* into, uint32_t count) {
        if constexpr (sizeof(Char) == 1)
            stream.readChars(into, count);
        else
            stream.readUShorts(reinterpret_cast<unsigned short*>(into), count);
        return stream.good();
    });
}

template <typename Char, typename Self>
bool KvStringImpl<Char, Self>::loadWholeText(KvVirtualInputStream& stream, uint32_t n) {
    if (n > kvstring::kLongestStreamText) {
        stream.setstate(KvStreamState::kFail);
        return false;
    }
    if (n == 0) {
        // The empty text is the one body every thread shares: the stream's terminator goes
        // into a buffer of its own, never into that body.
        char none[1] = {0};
        stream.getString(none, 1);
        if (!stream.good())
            return false;
        adopt(Body::empty());
        return true;
    }
    Body* b = Body::request(n, n);
    // A stored text shorter than its announced length leaves zeros, not heap contents, and
    // fails the read: the two lengths are written alike, so differing ones are damage.
    std::fill_n(b->text(), size_t(n) + 1, Char(0));
    stream.getString(reinterpret_cast<char*>(b->text()), size_t(n) + 1);
    if (stream.good() && stream.lastStringLength() != n)
        stream.setstate(KvStreamState::kFail);
    if (!stream.good()) {
        b->release();
        return false;
    }
    adopt(b);
    return true;
}

// Slices.

template <typename Char, typename Str>
bool KvStringSlice<Char, Str>::fits() const {
    uint32_t len = string_ ? string_->length() : 0;
    if (!isNull() && start_ <= len && extent_ <= len - start_)
        return true;
    kvstring::raiseSubstring(start_, extent_, len);
    return false;
}

template <typename Char, typename Str>
KvStringSlice<Char, Str>& KvStringSlice<Char, Str>::assign(const Char* text, uint32_t m) {
    if (isNull() || !fits())
        return *this;
    if (!text)
        m = 0;
    string_->splice(start_, extent_, text, m);
    extent_ = m;
    return *this;
}

template <typename Char, typename Str>
KvStringSlice<Char, Str>& KvStringSlice<Char, Str>::operator=(const KvStringSlice& other) {
    if (this == &other)
        return *this;
    if (other.isNull())
        return assign(nullptr, 0);
    if (!other.fits())
        return *this;
    // The other slice may lie in the same string: the splice copies before it edits.
    return assign(other.data(), other.extent_);
}

template <typename Char, typename Str>
bool KvStringSlice<Char, Str>::equals(const Char* text, uint32_t n) const {
    if (isNull())
        return n == 0;
    if (!fits())
        return false;
    return extent_ == n && (n == 0 || std::memcmp(data(), text, size_t(n) * sizeof(Char)) == 0);
}

template <typename Char, typename Str>
bool KvStringSlice<Char, Str>::operator==(const KvStringSlice& other) const {
    if (other.isNull())
        return isNull() || equals(nullptr, 0);
    if (!other.fits())
        return false;
    return equals(other.data(), other.extent_);
}

template <typename Char, typename Str>
void KvStringSlice<Char, Str>::downcase() {
    if (!isNull() && fits())
        kvstring::downcase(&(*this)(0), extent_);
}

template <typename Char, typename Str>
void KvStringSlice<Char, Str>::upcase() {
    if (!isNull() && fits())
        kvstring::upcase(&(*this)(0), extent_);
}

template <typename Char, typename Str>
Char& KvStringSlice<Char, Str>::charAt(uint32_t i) {
    if (i >= extent_) {
        KvStringTraits<Char>::raiseSliceIndex(i, extent_);
        return kvstring::scratch<Char>();
    }
    return (*this)(i);
}

template <typename Char, typename Str>
Char& KvStringSlice<Char, Str>::operator()(uint32_t i) {
    if (isNull() || !fits())
        return kvstring::scratch<Char>();
    string_->unshare();
    return const_cast<Char*>(string_->data())[start_ + i];
}
