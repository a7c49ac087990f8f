// A named set of capability flags: a key and a bit array of any length, which grows when a
// bit past its end is set and never shrinks. Callers test single bits to learn which
// features the device offers; a bit past the end reads as clear. The device's capabilities
// are found by key 135. It is no attribute and has no children.
//
// Stored form after the object base's part: version word 1, the bit count n, then the
// (n + 7) / 8 bytes of the array one by one, byte k holding bits 8k to 8k+7, lowest first.
#pragma once

#include "kv/KvBitArray.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GCapabilities : public MPersistentObject {
    M_CLASS(GCapabilities, MPersistentObject, 1003, Data);
    M_STORED_FORM(GCapabilities);

public:
    static constexpr uint32_t kVersion = 1;
    // The key of the device's capabilities.
    // The one bit number no set can hold: the bit count would not fit in 32 bits.
    static constexpr DWORD kNoBit = 0xFFFFFFFF;

    // The key given (0 by default) and no bits.
    explicit GCapabilities(uint32_t key = 0);
    // bitCount bits, all clear.
    GCapabilities(uint32_t key, DWORD bitCount);
    // bitCount bits, then SetBit(bit).
    GCapabilities(uint32_t key, DWORD bitCount, DWORD bit);
    // bitCount bits, then SetBits(bits, count).
    GCapabilities(uint32_t key, DWORD bitCount, const DWORD* bits, WORD count);
    // Key, serial number and a copy of the bits.
    GCapabilities(const GCapabilities& other) = default;
    GCapabilities& operator=(const GCapabilities& other) = default;

    ~GCapabilities() override;
    // The same class, equal keys, equal bit counts and equal bits.
    bool IsSameContents(const MPersistentObject* other) const override;

    // A list is an array of bit numbers with a 16-bit count; a null list is empty.

    // Sets bit n, first growing the set to n + 1 bits when n is past its end. False, with
    // nothing changed, for kNoBit.
    [[nodiscard]] bool SetBit(DWORD n);
    // Grows the set to the largest listed bit + 1 when that is longer, then sets every
    // listed bit. False, with nothing changed, when kNoBit is listed.
    [[nodiscard]] bool SetBits(const DWORD* bits, WORD count);
    // Clear a bit, or every listed bit, inside the set; bits past its end are ignored.
    void ClearBit(DWORD n);
    void ClearBits(const DWORD* bits, WORD count);
    // Whether bit n is set; false past the end, which does not grow the set.
    bool TestBit(DWORD n) const;
    // Whether every listed bit is inside the set and set (true for an empty list).
    bool TestAllBits(const DWORD* bits, WORD count) const;
    // Whether any listed bit is inside the set and set (false for an empty list).
    bool TestAnyBit(const DWORD* bits, WORD count) const;
    // Whether every listed bit is below the bit count (true for an empty list).
    bool AllBitsInRange(const DWORD* bits, WORD count) const;
    DWORD BitCount() const { return bits_.length(); }
    DWORD CountSetBits() const { return bits_.countOnes(); }

private:
    void Save(MFieldWriter out) const;
    // A stored bit count of 0 leaves the bits as they are; others take the stored bits once
    // they were read whole, so a count never sizes memory ahead of the input.
    void Restore(MFieldReader in);
    // Longer by the bits added, all clear; never shorter.
    void GrowTo(DWORD bitCount);

    KvBitArray bits_;
};
