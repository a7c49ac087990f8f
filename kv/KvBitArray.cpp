/*
 * Stores bits packed eight to a byte in one heap buffer that the array owns, allocated zeroed and
 * null when the length is 0. The writing operations work on whole bytes and leave the unused high
 * bits of the last byte as they fall, so the reading operations mask those bits or reject
 * positions past the length. Indexed access goes through checkIndex; the binary operators go
 * through combine, which requires equal lengths.
 */
#include "kv/KvBitArray.h"

#include "kv/KvError.h"
#include "kv/KvUtility.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Value-initialised by (), so a new buffer is all zero bits; a count of 0 gives null, which the
// other methods test before touching the bytes.
uint8_t* allocateBytes(uint32_t count) { return count ? new uint8_t[count]() : nullptr; }

} // namespace

KvBitArray::KvBitArray(uint32_t n) : bytes_(allocateBytes(byteCountFor(n))), length_(n) {}

KvBitArray::KvBitArray(uint32_t n, bool value) : KvBitArray(n) { fillWith(value); }

KvBitArray::KvBitArray(const uint8_t* bytes, uint32_t n) : KvBitArray(n) {
    if (bytes_)
        std::memcpy(bytes_, bytes, byteCount());
}

KvBitArray::KvBitArray(const KvBitArray& other) : KvBitArray(other.bytes_, other.length_) {}

KvBitArray& KvBitArray::operator=(const KvBitArray& other) {
    if (this != &other) {
        // The new buffer is made and filled before the old one is freed, so a throwing allocation
        // leaves this array unchanged.
        uint8_t* copy = allocateBytes(other.byteCount());
        if (copy)
            std::memcpy(copy, other.bytes_, other.byteCount());
        delete[] bytes_;
        bytes_ = copy;
        length_ = other.length_;
    }
    return *this;
}

KvBitArray::~KvBitArray() { delete[] bytes_; }

bool KvBitArray::testBit(uint32_t i) const {
    // Bit 11, for example, is bit 3 of byte 1; a bad index answers false once the raise handler
    // returns.
    return checkIndex(i) && (bytes_[i >> 3] >> (i & 7) & 1) != 0;
}

void KvBitArray::setBit(uint32_t i, bool value) {
    if (!checkIndex(i))
        return;
    uint8_t mask = uint8_t(1u << (i & 7));
    if (value)
        bytes_[i >> 3] |= mask;
    else
        bytes_[i >> 3] &= uint8_t(~mask);
}

void KvBitArray::fillWith(bool value) {
    if (bytes_)
        std::memset(bytes_, value ? 0xFF : 0x00, byteCount());
}

// An empty array has no bit of either value, so it is all true and all false.
bool KvBitArray::isAll(bool value) const { return firstMatching(!value) == KV_NPOS; }

void KvBitArray::setLength(uint32_t n) {
    uint32_t oldCount = byteCount();
    uint32_t newCount = byteCountFor(n);
    // The bits of the old last byte above the old length may hold anything (a fill sets
    // whole bytes); once they become part of the value they must read as 0. This holds
    // whether or not the byte count changes.
    if (n > length_ && (length_ & 7) != 0)
        bytes_[oldCount - 1] &= tailMask();
    // A new buffer starts zeroed, so bits past the copied bytes read 0: going from 5 to 12 bits
    // masks byte 0 with 0x1F, allocates 2 bytes and copies 1. With n of 0 the buffer becomes null.
    if (newCount != oldCount) {
        uint8_t* grown = allocateBytes(newCount);
        if (grown && bytes_)
            std::memcpy(grown, bytes_, std::min(oldCount, newCount));
        delete[] bytes_;
        bytes_ = grown;
    }
    length_ = n;
}

uint32_t KvBitArray::hash() const {
    uint32_t h = length_;
    uint32_t whole = wholeBytes();
    for (uint32_t i = 0; i < whole; ++i)
        h = bytes_[i] ^ std::rotr(h, 27);
    if (length_ & 7)
        h = (bytes_[whole] & tailMask()) ^ std::rotr(h, 27);
    return h;
}

bool KvBitArray::equals(const KvBitArray& other) const {
    if (length_ != other.length_)
        return false;
    uint32_t whole = wholeBytes();
    // Below 8 bits whole is 0 and memcmp is skipped; for length 0 both buffers are null.
    if (whole && std::memcmp(bytes_, other.bytes_, whole) != 0)
        return false;
    return (length_ & 7) == 0 || ((bytes_[whole] ^ other.bytes_[whole]) & tailMask()) == 0;
}

uint32_t KvBitArray::countOnes() const {
    uint32_t whole = wholeBytes();
    uint32_t ones = 0;
    for (uint32_t i = 0; i < whole; ++i)
        ones += uint32_t(std::popcount(bytes_[i]));
    if (length_ & 7)
        ones += uint32_t(std::popcount(uint8_t(bytes_[whole] & tailMask())));
    return ones;
}

uint32_t KvBitArray::firstOne() const { return firstMatching(true); }

uint32_t KvBitArray::firstZero() const { return firstMatching(false); }

uint32_t KvBitArray::firstMatching(bool value) const {
    uint8_t flip = value ? 0x00 : 0xFF;
    uint32_t count = byteCount();
    for (uint32_t i = 0; i < count; ++i) {
        // XOR with 0xFF turns a search for 0 into a search for 1, so hits marks the matching bits
        // of byte i.
        uint8_t hits = uint8_t(bytes_[i] ^ flip);
        if (hits) {
            uint32_t bit = (i << 3) + uint32_t(std::countr_zero(hits));
            // A first hit past the length lies in the unused tail of the last byte; no byte
            // follows, so the answer is KV_NPOS.
            return bit < length_ ? bit : KV_NPOS;
        }
    }
    return KV_NPOS;
}

bool KvBitArray::checkIndex(uint32_t i) const {
    if (i < length_)
        return true;
    KvRaiseIndexOutOfRange(i, length_);
    return false;
}

template <typename Combine>
KvBitArray KvBitArray::combine(const KvBitArray& a, const KvBitArray& b, Combine op) {
    if (a.length_ != b.length_) {
        KvFormattedMessage message(KvToolsMessages::Nevecl(), unsigned(a.length_),
                                   unsigned(b.length_));
        KvRaiseLogicError(KvLogicError(message));
        return KvBitArray();
    }
    // The tail bits of the result are merged too, but they stay outside the value.
    KvBitArray result(a);
    op(result.bytes_, b.bytes_, result.byteCount());
    return result;
}

KvBitArray operator&(const KvBitArray& a, const KvBitArray& b) {
    return KvBitArray::combine(a, b, andBytes);
}

KvBitArray operator|(const KvBitArray& a, const KvBitArray& b) {
    return KvBitArray::combine(a, b, orBytes);
}

KvBitArray operator^(const KvBitArray& a, const KvBitArray& b) {
    return KvBitArray::combine(a, b, xorBytes);
}

KvBitArray operator~(const KvBitArray& a) {
    KvBitArray result(a);
    uint32_t count = result.byteCount();
    for (uint32_t i = 0; i < count; ++i)
        result.bytes_[i] = uint8_t(~result.bytes_[i]);
    return result;
}

void orBytes(uint8_t* dst, const uint8_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i)
        dst[i] |= src[i];
}

void xorBytes(uint8_t* dst, const uint8_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i)
        dst[i] ^= src[i];
}

void andBytes(uint8_t* dst, const uint8_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i)
        dst[i] &= src[i];
}

// Row 2, for example, is 0xFF, 0xFF, 0x00, 0x00.
void makeTriangleMask(uint8_t m[4][4]) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            m[row][col] = col < row ? 0xFF : 0x00;
}
