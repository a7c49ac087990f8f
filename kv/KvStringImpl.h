// The design that KvCString (8-bit characters) and KvWString (16-bit characters) share:
// a string is one pointer to the first character of a reference-counted body whose
// header lies just before the characters, so the pointer is a plain zero-terminated
// text. Copies share the body; the first change made through a shared string gives it
// a private body of its own.
//
// The members are defined in kv/KvStringImpl.inl and instantiated once per width in
// KvCString.cpp and KvWString.cpp; only the hottest few are inline here.
#pragma once

#include "kv/KvUtility.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class KvBinaryFile;
class KvVirtualInputStream;
class KvVirtualOutputStream;

// The body header, followed in the same allocation by room for `capacity` characters
// and a terminating zero. The character at index `length` is always 0.
template <typename Char>
struct KvStringBody {
    uint32_t refs;     // references minus one: 0 means exactly one owner
    uint32_t capacity; // characters that fit, the terminator not counted
    uint32_t length;   // in characters

    Char* text() { return reinterpret_cast<Char*>(this + 1); }
    static KvStringBody* of(const Char* text) {
        return reinterpret_cast<KvStringBody*>(const_cast<Char*>(text)) - 1;
    }

    // The one static empty body of this width. It is the only body of capacity 0, so it
    // is recognised by that alone (in whichever module it was linked), and it is never
    // counted, edited or freed.
    static KvStringBody* empty();
    bool isStatic() const { return capacity == 0; }

    // A body with count 0, or the empty body when capacity and length are both 0.
    static KvStringBody* request(uint32_t capacity, uint32_t length);

    // Another owner may read the body, so it must not be edited in place.
    bool isShared() const {
        return isStatic() || std::atomic_ref<uint32_t>(const_cast<uint32_t&>(refs))
                                     .load(std::memory_order_acquire) != 0;
    }
    void retain() {
        if (!isStatic())
            std::atomic_ref<uint32_t>(refs).fetch_add(1, std::memory_order_relaxed);
    }
    // Frees the body with its last reference.
    void release() {
        if (!isStatic() &&
            std::atomic_ref<uint32_t>(refs).fetch_sub(1, std::memory_order_acq_rel) == 0)
            deallocate(this);
    }

private:
    // Out of line on purpose: where the optimiser inlines a release of the static empty
    // body it would otherwise see a free of a static object on a path that never runs.
    static void deallocate(KvStringBody* body);
};
static_assert(sizeof(KvStringBody<char>) == 12 && sizeof(KvStringBody<char16_t>) == 12);

template <typename Char>
struct KvEmptyStringBody {
    KvStringBody<Char> header;
    Char text[1];
};
template <typename Char>
inline constinit KvEmptyStringBody<Char> kvEmptyStringBody = {{0, 0, 0}, {0}};
static_assert(offsetof(KvEmptyStringBody<char16_t>, text) == sizeof(KvStringBody<char16_t>));
static_assert(offsetof(KvEmptyStringBody<char>, text) == sizeof(KvStringBody<char>));

template <typename Char>
KvStringBody<Char>* KvStringBody<Char>::empty() {
    return &kvEmptyStringBody<Char>.header;
}

// A capacity given to a constructor, so that it cannot be taken for a character.
struct KvCapacity {
    explicit constexpr KvCapacity(uint32_t n) : value(n) {}
    uint32_t value;
};

template <typename Char, typename Str>
class KvStringSlice;

template <typename Char, typename Self>
class KvStringImpl {
public:
    using Body = KvStringBody<Char>;
    using Slice = KvStringSlice<Char, Self>;

    enum caseMode { exact = 0, ignoreCase = 1 };
    enum trimFlags { leading = 1, trailing = 2, both = 3 };

    // The longest string: KV_NPOS is never a valid index.
    static constexpr uint32_t kMaxLength = 0xFFFFFFFEu;

    KvStringImpl() : text_(Body::empty()->text()) {}
    // An empty string with room for n characters (0: the empty body).
    explicit KvStringImpl(KvCapacity n);
    // A copy of the text (null: empty); capacity = length.
    KvStringImpl(const Char* text);
    // A copy of n characters; capacity n.
    KvStringImpl(const Char* text, uint32_t n);
    // One character; capacity = the initial capacity.
    explicit KvStringImpl(Char c);
    // n copies of c; capacity n.
    KvStringImpl(Char c, uint32_t n);
    // The slice's characters; capacity = the rounded capacity of its extent.
    explicit KvStringImpl(const Slice& slice);
    KvStringImpl(const KvStringImpl& other) : text_(other.text_) { body()->retain(); }
    KvStringImpl(KvStringImpl&& other) noexcept : text_(other.text_) {
        other.text_ = Body::empty()->text();
    }
    ~KvStringImpl() { body()->release(); }

    Self& operator=(const KvStringImpl& other);
    Self& operator=(KvStringImpl&& other) noexcept;
    // Empty text keeps an unshared body (length 0) or takes the empty body; other text
    // is a splice over the whole string.
    Self& operator=(const Char* text);

    uint32_t length() const { return body()->length; }
    bool isNull() const { return length() == 0; }
    const Char* data() const { return text_; }
    uint32_t capacity() const { return body()->capacity; }
    // Reallocates to exactly n when n exceeds the length and differs from the capacity;
    // a shared body is unshared first. Returns the capacity.
    uint32_t capacity(uint32_t n);

    // The process-wide capacity policy of this width; each setter returns the old value.
    static uint32_t setInitialCapacity(uint32_t n) { return initialCapacity_.exchange(n); }
    static uint32_t setResizeIncrement(uint32_t n) { return resizeIncrement_.exchange(n); }
    static uint32_t setMaxWaste(uint32_t n) { return maxWaste_.exchange(n); }
    static uint32_t initialCapacity() { return initialCapacity_.load(); }
    static uint32_t resizeIncrement() { return resizeIncrement_.load(); }
    static uint32_t maxWaste() { return maxWaste_.load(); }
    // The initial capacity, then whole resize increments above it.
    static uint32_t roundedCapacity(uint32_t n);
    // Strings longer than this grow geometrically: a body that must grow to hold them takes
    // half as much again as the old length, so that building a long text piece by piece
    // costs time in proportion to its length. Shorter strings keep the capacity policy
    // exactly.
    static constexpr uint32_t kGeometricFrom = 256;
    // The capacity of a new body for a string growing from length `from` to n: `exact`
    // up to kGeometricFrom, at least half as much again as `from` above it.
    static uint32_t grownCapacity(uint32_t from, uint32_t n, uint32_t exact);

    // The core edit: replaces n characters at pos by m characters of text. n is clipped
    // to what follows pos; a pos past the end raises [SUBSTRING] and changes nothing.
    Self& splice(uint32_t pos, uint32_t n, const Char* text, uint32_t m);
    Self& spliceText(uint32_t pos, uint32_t n, const Char* text) {
        return splice(pos, n, text, lengthOf(text));
    }
    Self& append(const Char* text, uint32_t m) {
        // The common case inline: room in a private body for text from elsewhere.
        Body* b = body();
        if (text && m <= b->capacity - b->length && !b->isShared() && !overlaps(text, m)) {
            std::memcpy(text_ + b->length, text, size_t(m) * sizeof(Char));
            b->length += m;
            text_[b->length] = Char(0);
            return self();
        }
        return splice(b->length, 0, text, m);
    }
    Self& appendText(const Char* text) { return append(text, lengthOf(text)); }
    Self& append(const KvStringImpl& s) { return append(s.text_, s.length()); }
    Self& operator+=(const Char* text) { return appendText(text); }
    Self& operator+=(const KvStringImpl& s) { return append(s); }
    Self& prepend(const Char* text, uint32_t m) { return splice(0, 0, text, m); }
    Self& prependText(const Char* text) { return prepend(text, lengthOf(text)); }
    Self& prepend(const KvStringImpl& s) { return prepend(s.text_, s.length()); }
    Self& insert(uint32_t pos, const Char* text, uint32_t m) { return splice(pos, 0, text, m); }
    Self& insertText(uint32_t pos, const Char* text) { return insert(pos, text, lengthOf(text)); }
    Self& insert(uint32_t pos, const KvStringImpl& s) { return insert(pos, s.text_, s.length()); }
    Self& replace(uint32_t pos, uint32_t n, const Char* text, uint32_t m) {
        return splice(pos, n, text, m);
    }
    Self& replaceText(uint32_t pos, uint32_t n, const Char* text) {
        return splice(pos, n, text, lengthOf(text));
    }
    Self& replace(uint32_t pos, uint32_t n, const KvStringImpl& s) {
        return splice(pos, n, s.text_, s.length());
    }
    // Everything from pos to the end.
    Self& remove(uint32_t pos) { return splice(pos, KV_NPOS, nullptr, 0); }
    Self& remove(uint32_t pos, uint32_t n) { return splice(pos, n, nullptr, 0); }
    // n copies of c at the end: a too small or shared body is replaced by one of exactly
    // the new length (up to kGeometricFrom; see grownCapacity).
    Self& appendChar(Char c, uint32_t n = 1);
    // n copies of c at the front.
    Self& prependChar(Char c, uint32_t n = 1);
    // Longer: padded with spaces; shorter: cut at n.
    Self& resize(uint32_t n);

    // Bounds-tested reference: index test, then unshare. When a replaced error handler
    // returns from the index error, the reference is to a scratch character outside the
    // string.
    Char& charAt(uint32_t i);
    Char charAt(uint32_t i) const;
    Char& operator[](uint32_t i) { return charAt(i); }
    Char operator[](uint32_t i) const { return charAt(i); }
    // Untested access.
    Char& operator()(uint32_t i) {
        unshare();
        return text_[i];
    }
    Char operator()(uint32_t i) const { return text_[i]; }

    // A private body of capacity = length when the body is shared.
    Self& unshare();
    // A new string with a private body of the same text.
    Self copy() const;

    // Three-way comparison: -1, 0 or 1.
    int compareWith(const Char* text, caseMode mode = exact) const;
    int compareWith(const KvStringImpl& other, caseMode mode = exact) const;
    uint32_t hash(caseMode mode = exact) const;

    // The first occurrence at or after start, else KV_NPOS. An empty pattern is found at
    // start as long as start does not pass the length.
    uint32_t findText(const Char* pattern, uint32_t patLen, uint32_t start,
                      caseMode mode = exact) const;
    uint32_t findText(const Char* pattern, uint32_t start = 0, caseMode mode = exact) const {
        return findText(pattern, lengthOf(pattern), start, mode);
    }
    uint32_t findText(const KvStringImpl& pattern, uint32_t start = 0,
                      caseMode mode = exact) const {
        return findText(pattern.text_, pattern.length(), start, mode);
    }
    bool contains(const Char* text, caseMode mode = exact) const {
        return findText(text, 0, mode) != KV_NPOS;
    }
    bool contains(const KvStringImpl& s, caseMode mode = exact) const {
        return findText(s, 0, mode) != KV_NPOS;
    }
    // Over the whole length.
    uint32_t firstIndexOf(Char c) const;
    uint32_t lastIndexOf(Char c) const;
    // Over the text up to its first zero character (which c = 0 finds).
    uint32_t firstIndexInText(Char c) const;
    uint32_t lastIndexInText(Char c) const;
    uint32_t firstIndexOfAny(const Char* set) const { return firstIndexOfAny(set, lengthOf(set)); }
    uint32_t firstIndexOfAny(const Char* set, uint32_t n) const;

    // The slice of the first occurrence, or the null slice.
    Slice subString(const Char* pattern, uint32_t start = 0, caseMode mode = exact) const;
    // A slice over (start, extent); it is checked when it is used, not here.
    Slice slice(uint32_t start, uint32_t extent) const;
    // Without leading (1), trailing (2) or both (3) runs of c; all trimmed: the null slice.
    Slice trimmed(unsigned flags = both, Char c = Char(' ')) const;

    // In place, unsharing first.
    Self& downcase();
    Self& upcase();
    bool isSevenBit() const;

    // A 32-bit length in characters, then the characters (no terminator).
    bool storeToFile(KvBinaryFile& file) const;
    bool storeToStream(KvVirtualOutputStream& stream) const;
    // The string changes only when the whole text was read; otherwise the file's or the
    // stream's state tells the failure.
    bool loadFromFile(KvBinaryFile& file);
    bool loadFromStream(KvVirtualInputStream& stream);

    friend bool operator==(const Self& a, const Char* b) { return a.compareWith(b) == 0; }
    friend bool operator==(const Self& a, const Self& b) {
        return a.length() == b.length() && a.compareWith(b) == 0;
    }
    friend Self operator+(const Self& a, const Char* b) {
        return concatenate(a.text_, a.length(), b, lengthOf(b));
    }
    friend Self operator+(const Char* a, const Self& b) {
        return concatenate(a, lengthOf(a), b.text_, b.length());
    }
    friend Self operator+(const Self& a, const Self& b) {
        return concatenate(a.text_, a.length(), b.text_, b.length());
    }
    friend Self toLower(const Self& s) { return s.copy().downcase(); }
    friend Self toUpper(const Self& s) { return s.copy().upcase(); }

    // The length of a zero-terminated text (0 for null).
    static uint32_t lengthOf(const Char* text);

protected:
    Body* body() const { return Body::of(text_); }
    Self& self() { return static_cast<Self&>(*this); }
    // Takes over a body whose reference this string now holds.
    void adopt(Body* b);
    // Replaces the body by a private one of the given capacity holding the current text.
    void rebody(uint32_t capacity);
    // The text must be read in before the string changes: bodies grow as the input
    // arrives, so a length from outside never sizes memory ahead of the data.
    template <typename Read>
    bool readBody(uint32_t n, Read read);
    bool loadWholeText(KvVirtualInputStream& stream, uint32_t n);
    bool overlaps(const Char* text, uint32_t m) const {
        if (m == 0)
            return false;
        uintptr_t first = reinterpret_cast<uintptr_t>(text);
        uintptr_t last = first + size_t(m) * sizeof(Char);
        uintptr_t own = reinterpret_cast<uintptr_t>(text_);
        uintptr_t ownEnd = own + (size_t(capacity()) + 1) * sizeof(Char);
        return first < ownEnd && own < last;
    }
    static Self concatenate(const Char* a, uint32_t na, const Char* b, uint32_t nb);
    // The C runtime's transformed form of the text through a strxfrm-like function: its
    // size is asked first, then the text is transformed into a body of that capacity.
    template <typename Transform>
    Self transformed(Transform transform) const;

    Char* text_;

private:
    friend class KvStringSlice<Char, Self>;
    static inline std::atomic<uint32_t> initialCapacity_{15};
    static inline std::atomic<uint32_t> resizeIncrement_{16};
    static inline std::atomic<uint32_t> maxWaste_{15};
};

// A view of part of a string: the string, a start and an extent. The null slice (start
// KV_NPOS, extent 0) is what failed searches and fully trimmed strings yield. A slice
// is checked against its string each time it is used, since the string may have
// changed since the slice was made: one that no longer fits raises [SUBSTRING] and
// touches nothing.
template <typename Char, typename Str>
class KvStringSlice {
public:
    KvStringSlice() : string_(nullptr), start_(KV_NPOS), extent_(0) {}
    KvStringSlice(const Str& s, uint32_t start, uint32_t extent)
        : string_(const_cast<Str*>(&s)), start_(start), extent_(extent) {}

    bool isNull() const { return start_ == KV_NPOS; }
    uint32_t start() const { return start_; }
    uint32_t length() const { return extent_; }
    // The first character of the region (an empty text for the null slice).
    const Char* data() const {
        return isNull() ? Str::Body::empty()->text() : string_->data() + start_;
    }
    Str toString() const { return Str(*this); }

    // A splice of the region; the extent becomes the new text's length. A null slice
    // ignores the assignment.
    KvStringSlice& operator=(const Str& s) { return assign(s.data(), s.length()); }
    KvStringSlice& operator=(const Char* text) { return assign(text, Str::lengthOf(text)); }
    KvStringSlice& operator=(const KvStringSlice& other);
    KvStringSlice& assign(const Char* text, uint32_t m);

    // Same extent and characters; a null slice equals only empty text.
    bool operator==(const Char* text) const { return equals(text, Str::lengthOf(text)); }
    bool operator==(const Str& s) const { return equals(s.data(), s.length()); }
    bool operator==(const KvStringSlice& other) const;

    void downcase();
    void upcase();

    // Bounds-tested against the extent (the narrow and the wide slice raise different
    // catalogued errors); on an error the reference is to a scratch character.
    Char& charAt(uint32_t i);
    Char& operator[](uint32_t i) { return charAt(i); }
    Char& operator()(uint32_t i);

    // False after raising [SUBSTRING] when the region no longer lies in the string.
    bool fits() const;

private:
    bool equals(const Char* text, uint32_t n) const;

    Str* string_;
    uint32_t start_;
    uint32_t extent_;
};

// Per-width behaviour, defined with each string class.
template <typename Char>
struct KvStringTraits;
