// A packed array of bits, and the byte-wise bit operations it is built from. Bit i is
// bit (i & 7) of byte (i >> 3), counting from the least significant bit. The bits past
// the length in the last byte are not part of the value: comparing, hashing and
// counting mask them off.
#pragma once

#include <cstddef>
#include <cstdint>

class KvBitArray {
public:
    // n bits, all 0.
    explicit KvBitArray(uint32_t n = 0);
    // n bits, all equal to value.
    KvBitArray(uint32_t n, bool value);
    // n bits copied from the first (n + 7) >> 3 bytes given.
    KvBitArray(const uint8_t* bytes, uint32_t n);
    KvBitArray(const KvBitArray& other);
    KvBitArray& operator=(const KvBitArray& other);
    ~KvBitArray();

    uint32_t length() const { return length_; }
    uint32_t byteCount() const { return byteCountFor(length_); }
    // Null for length 0.
    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }

    // Bounds-tested bit access; an index error leaves the array as it is (false).
    bool testBit(uint32_t i) const;
    void setBit(uint32_t i, bool value = true);
    void clearBit(uint32_t i) { setBit(i, false); }

    // Every byte becomes 0xFF (true) or 0x00.
    void fillWith(bool value);
    bool isAll(bool value) const;
    // Bits added are 0; bits cut off are gone.
    void setLength(uint32_t n);

    uint32_t hash() const;
    bool equals(const KvBitArray& other) const;
    uint32_t countOnes() const;
    // The index of the first set (clear) bit, or KV_NPOS (-1) when there is none.
    uint32_t firstOne() const;
    uint32_t firstZero() const;
    // Raises [NPOSINDEX] or [INDEXERR] for i not below the length; true when i is valid.
    bool checkIndex(uint32_t i) const;

    // Byte by byte into a new array. Arrays of different lengths raise [NEVECL]; when the
    // handler returns, the answer is an empty array.
    friend KvBitArray operator&(const KvBitArray& a, const KvBitArray& b);
    friend KvBitArray operator|(const KvBitArray& a, const KvBitArray& b);
    friend KvBitArray operator^(const KvBitArray& a, const KvBitArray& b);
    friend KvBitArray operator~(const KvBitArray& a);

private:
    static uint32_t byteCountFor(uint32_t bits) { return uint32_t((uint64_t(bits) + 7) >> 3); }
    // The mask of the used bits of the last byte; 0 when every byte is whole.
    uint8_t tailMask() const { return uint8_t((1u << (length_ & 7)) - 1); }
    uint32_t wholeBytes() const { return length_ >> 3; }
    template <typename Combine>
    static KvBitArray combine(const KvBitArray& a, const KvBitArray& b, Combine op);
    uint32_t firstMatching(bool value) const;

    uint8_t* bytes_;
    uint32_t length_;
};

// dst[i] = dst[i] OP src[i] for n bytes.
void orBytes(uint8_t* dst, const uint8_t* src, size_t n);
void xorBytes(uint8_t* dst, const uint8_t* src, size_t n);
void andBytes(uint8_t* dst, const uint8_t* src, size_t n);
// 0xFF where the column is below the row, 0x00 elsewhere.
void makeTriangleMask(uint8_t m[4][4]);
