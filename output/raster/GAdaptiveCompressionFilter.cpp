#include "output/raster/GAdaptiveCompressionFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint64_t Load(const BYTE* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The bytes of x that are 0, eight at a time without a branch.
unsigned ZeroBytes(uint64_t x) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t high = ~(((x & low7) + low7) | x | low7);
    return unsigned(((high >> 7) * 0x0101010101010101ull) >> 56);
}

// same: positions where the row equals the seed; runs: positions from 1 on where a byte
// equals its left neighbour. One pass, eight bytes at a time.
void CountMatches(const BYTE* row, const BYTE* seed, DWORD n, DWORD& same, DWORD& runs) {
    same = 0;
    runs = 0;
    DWORD i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: each equal byte adds 1 to its lane, at most 255 times before
    // the lanes are summed.
    const __m128i zero = _mm_setzero_si128();
    while (i + 17 <= n) {
        __m128i sameLanes = zero;
        __m128i runLanes = zero;
        const DWORD blockEnd = i + 255 * 16;
        for (; i + 17 <= n && i < blockEnd; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            const __m128i seedBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seed + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 1));
            sameLanes = _mm_sub_epi8(sameLanes, _mm_cmpeq_epi8(bytes, seedBytes));
            runLanes = _mm_sub_epi8(runLanes, _mm_cmpeq_epi8(next, bytes));
        }
        const __m128i sameSums = _mm_sad_epu8(sameLanes, zero);
        const __m128i runSums = _mm_sad_epu8(runLanes, zero);
        same += DWORD(_mm_cvtsi128_si32(sameSums) + _mm_extract_epi16(sameSums, 4));
        runs += DWORD(_mm_cvtsi128_si32(runSums) + _mm_extract_epi16(runSums, 4));
    }
#endif
    for (; i + 9 <= n; i += 8) {
        const uint64_t word = Load(row + i);
        same += ZeroBytes(word ^ Load(seed + i));
        runs += ZeroBytes(Load(row + i + 1) ^ word);
    }
    for (DWORD k = i; k < n; ++k)
        same += row[k] == seed[k];
    for (DWORD k = std::max<DWORD>(i + 1, 1); k < n; ++k)
        runs += row[k] == row[k - 1];
}

} // namespace

GAdaptiveCompressionFilter::GAdaptiveCompressionFilter(WORD alignment, DWORD option)
    : GScanlineFilter(alignment, option) {}

GAdaptiveCompressionFilter::~GAdaptiveCompressionFilter() = default;

BOOL GAdaptiveCompressionFilter::Open() {
    if (!source_ || alignment_ == 0)
        return 0;
    rowBytes_ = SourceRowBytes();
    if (rowBytes_ == 0)
        return 0;
    padding_ = PaddingFor(rowBytes_);
    threshold_ = rowBytes_ / 3;
    const DWORD runLengthExtra =
        GRunLengthCompressionFilter::EncodedBound(rowBytes_, padding_) - rowBytes_;
    rowBufferSize_ = rowBytes_ + 6 + std::max((rowBytes_ + 7) >> 3, runLengthExtra);
    if (!Allocate(rowBuffer_, std::max<size_t>(source_->RowBufferSize(), rowBytes_)))
        return 0;
    runLength_ = std::make_unique<GRunLengthCompressionFilter>(alignment_, option_);
    deltaRow_ = std::make_unique<GDeltaRowCompressionFilter>(alignment_, option_, 0);
    runLength_->SetSource(source_);
    deltaRow_->SetSource(source_);
    if (!runLength_->Open() || !deltaRow_->Open()) {
        runLength_.reset();
        deltaRow_.reset();
        return 0;
    }
    seedRow_ = deltaRow_->SeedRow();
    firstRowDone_ = 0;
    ready_ = 1;
    return 1;
}

void GAdaptiveCompressionFilter::ResetSeed() {
    if (deltaRow_)
        deltaRow_->ResetSeed();
    firstRowDone_ = 0;
}

DWORD GAdaptiveCompressionFilter::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount,
                                          BYTE* repeat, BYTE* rowsCovered) {
    const DWORD status =
        source_->ReadRow(rowBuffer_.data(), rowIndex, byteCount, repeat, rowsCovered);
    if (*byteCount == 0)
        return status;
    BYTE* row = rowBuffer_.data();
    if (*byteCount < rowBytes_)
        std::memset(row + *byteCount, 0, rowBytes_ - *byteCount);

    DWORD same = 0;
    DWORD runs = 0;
    CountMatches(row, seedRow_, rowBytes_, same, runs);
    if (!firstRowDone_) {
        firstRowDone_ = 1;
        same = 0;
    }

    BYTE method;
    DWORD length;
    BYTE* data = buffer + 3;
    if (runs < threshold_ && same < threshold_) {
        method = 0;
        if (option_) {
            for (DWORD i = 0; i < rowBytes_; ++i)
                data[i] = BYTE(~row[i]);
        } else {
            std::memcpy(data, row, rowBytes_);
        }
        std::memset(data + rowBytes_, 0, padding_);
        length = rowBytes_ + padding_;
        std::memcpy(seedRow_, row, rowBytes_);
    } else if (runs > same) {
        method = 2;
        length = runLength_->EncodeRow(row, data);
        std::memcpy(seedRow_, row, rowBytes_);
    } else {
        method = 3;
        length = deltaRow_->EncodeRow(row, data);
    }
    if (length > 0xFFFF) {
        *byteCount = 0;
        return kRowRefused;
    }
    buffer[0] = method;
    buffer[1] = BYTE(length >> 8);
    buffer[2] = BYTE(length);
    DWORD count = length + 3;
    if (*repeat >= 2 && *rowsCovered == 1) {
        buffer[count] = 5;
        buffer[count + 1] = 0;
        buffer[count + 2] = BYTE(*repeat - 1);
        count += 3;
        *rowsCovered = *repeat;
        *repeat = 1;
    }
    *byteCount = count;
    return status;
}
