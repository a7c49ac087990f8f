/*
 * Implements the growable capability bit set: setting a bit grows the array to fit it, while
 * clearing and testing never grow it. Every list operation first turns a null pointer into an
 * empty span. Save writes the bit count and then each byte of the array. Restore rebuilds the
 * array only after every byte has been read, so a short or failing input leaves the held bits
 * unchanged.
 */
#include "model/GCapabilities.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <span>
#include <vector>

KV_REGISTER_CLASS(GCapabilities);

namespace {

// A null pointer gives an empty span whatever the count, so callers need not check it.
std::span<const DWORD> listOf(const DWORD* bits, WORD count) {
    return bits ? std::span<const DWORD>(bits, count) : std::span<const DWORD>();
}

// The most bytes a restore sets aside before they have been read.
constexpr size_t kReadAhead = 4096;

} // namespace

GCapabilities::GCapabilities(uint32_t key) : MPersistentObject(key) {}

GCapabilities::GCapabilities(uint32_t key, DWORD bitCount)
    : MPersistentObject(key), bits_(bitCount) {}

GCapabilities::GCapabilities(uint32_t key, DWORD bitCount, DWORD bit)
    : GCapabilities(key, bitCount) {
    // kNoBit makes an empty set, which a constructor leaves as it is.
    (void)SetBit(bit);
}

GCapabilities::GCapabilities(uint32_t key, DWORD bitCount, const DWORD* bits, WORD count)
    : GCapabilities(key, bitCount) {
    // A list naming kNoBit makes an empty set, which a constructor leaves as it is.
    (void)SetBits(bits, count);
}

GCapabilities::~GCapabilities() = default;

// --- Stored form ----------------------------------------------------------------------------

void GCapabilities::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutULong(bits_.length());
    const uint8_t* bytes = bits_.data();
    const uint32_t byteCount = bits_.byteCount();
    for (uint32_t i = 0; i < byteCount; ++i)
        out.PutUChar(bytes[i]);
}

void GCapabilities::Restore(MFieldReader in) {
    ULONG bitCount = 0;
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion) || !in.GetULong(bitCount) ||
        bitCount == 0)
        return;
    // Rounded up to whole bytes in 64 bits, so a count near 2^32 cannot wrap; for example, 9 bits
    // need (9 + 7) / 8 = 2 bytes.
    const uint32_t byteCount = uint32_t((uint64_t(bitCount) + 7) / 8);
    // The stored count is not trusted for room: the bytes are kept as they arrive.
    std::vector<uint8_t> bytes;
    // Reserves at most kReadAhead bytes; a larger count grows the vector as the bytes arrive.
    bytes.reserve(std::min<size_t>(byteCount, kReadAhead));
    for (uint32_t i = 0; i < byteCount; ++i) {
        BYTE byte = 0;
        if (!in.GetUChar(byte))
            return;
        bytes.push_back(byte);
    }
    bits_ = KvBitArray(bytes.data(), bitCount);
}

// --- Comparison -----------------------------------------------------------------------------

bool GCapabilities::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GCapabilities* same = SameClass(*this, other);
    return same && MPersistentObject::IsSameContents(other) && bits_.equals(same->bits_);
}

// --- Bits -----------------------------------------------------------------------------------

void GCapabilities::GrowTo(DWORD bitCount) {
    if (bitCount > bits_.length())
        bits_.setLength(bitCount);
}

bool GCapabilities::SetBit(DWORD n) {
    if (n == kNoBit)
        return false;
    // n + 1 cannot overflow, because kNoBit, the only value for which it would, was refused above.
    GrowTo(n + 1);
    bits_.setBit(n);
    return true;
}

bool GCapabilities::SetBits(const DWORD* bits, WORD count) {
    const std::span<const DWORD> list = listOf(bits, count);
    if (list.empty())
        return true;
    // Only the largest bit is checked, because kNoBit is the largest DWORD, so any list naming it
    // has it as its maximum. Growing once before the loop puts every listed bit inside the array.
    const DWORD largest = *std::max_element(list.begin(), list.end());
    if (largest == kNoBit)
        return false;
    GrowTo(largest + 1);
    for (DWORD n : list)
        bits_.setBit(n);
    return true;
}

void GCapabilities::ClearBit(DWORD n) {
    // Bits at or past the length are ignored rather than growing the set.
    if (n < bits_.length())
        bits_.clearBit(n);
}

void GCapabilities::ClearBits(const DWORD* bits, WORD count) {
    for (DWORD n : listOf(bits, count))
        ClearBit(n);
}

// The length test comes first, so a bit past the end reads false without touching the array.
bool GCapabilities::TestBit(DWORD n) const { return n < bits_.length() && bits_.testBit(n); }

bool GCapabilities::TestAllBits(const DWORD* bits, WORD count) const {
    const std::span<const DWORD> list = listOf(bits, count);
    return std::all_of(list.begin(), list.end(), [this](DWORD n) { return TestBit(n); });
}

bool GCapabilities::TestAnyBit(const DWORD* bits, WORD count) const {
    const std::span<const DWORD> list = listOf(bits, count);
    return std::any_of(list.begin(), list.end(), [this](DWORD n) { return TestBit(n); });
}

bool GCapabilities::AllBitsInRange(const DWORD* bits, WORD count) const {
    const std::span<const DWORD> list = listOf(bits, count);
    return std::all_of(list.begin(), list.end(), [this](DWORD n) { return n < bits_.length(); });
}
