#include "persist/GBinaryData.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

KV_REGISTER_CLASS(GBinaryData);

namespace {

// The most read at one time: a stored size is only believed as far as the input bears it
// out, so memory grows with the bytes that actually arrive.
constexpr DWORD kChunk = 4096;

// A block of size bytes read from the input, or null when size is 0 or no memory was to be
// had; in that case the stored bytes are passed over. False when the input ran out.
bool ReadBlock(MFieldReader& in, DWORD size, std::unique_ptr<BYTE[]>& block) {
    char scratch[kChunk];
    DWORD capacity = 0;
    bool skipping = false;
    for (DWORD got = 0; got < size;) {
        const DWORD want = std::min(size - got, kChunk);
        if (!skipping && got + want > capacity) {
            const DWORD grown =
                std::max(got + want, DWORD(std::min<uint64_t>(size, uint64_t(capacity) * 2)));
            std::unique_ptr<BYTE[]> bigger(new (std::nothrow) BYTE[grown]);
            if (bigger) {
                if (got)
                    std::memcpy(bigger.get(), block.get(), got);
                block = std::move(bigger);
                capacity = grown;
            } else {
                block.reset();
                skipping = true;
            }
        }
        char* into = skipping ? scratch : reinterpret_cast<char*>(block.get()) + got;
        if (!in.GetChars(into, want)) {
            block.reset();
            return false;
        }
        got += want;
    }
    return true;
}

} // namespace

GBinaryData::GBinaryData() = default;

GBinaryData::GBinaryData(uint32_t key) : MPersistentObject(key) {}

GBinaryData::GBinaryData(BYTE* data, DWORD size, LONG ownsData, uint32_t key)
    : MPersistentObject(key), data_(data), size_(size), ownsData_(ownsData) {}

// The object base is made anew: a copy is a new block.
GBinaryData::GBinaryData(const GBinaryData& other) : MPersistentObject() {
    if (other.size_ == 0 || !other.data_)
        return;
    data_ = new (std::nothrow) BYTE[other.size_];
    if (!data_)
        return;
    std::memcpy(data_, other.data_, other.size_);
    size_ = other.size_;
    ownsData_ = 1;
}

GBinaryData::~GBinaryData() { Clear(); }

bool GBinaryData::IsSameContents(const MPersistentObject* other) const {
    if (!other || other->classId() != classId() || other->Key() != Key())
        return false;
    const auto& that = static_cast<const GBinaryData&>(*other);
    return size_ == that.size_ &&
           (data_ == that.data_ || size_ == 0 || std::memcmp(data_, that.data_, size_) == 0);
}

void GBinaryData::SetData(BYTE* data, DWORD size, LONG ownsData) {
    if (data != data_)
        Clear();
    data_ = data;
    size_ = size;
    ownsData_ = ownsData;
}

BYTE* GBinaryData::TakeData() {
    BYTE* data = data_;
    data_ = nullptr;
    size_ = 0;
    ownsData_ = 0;
    return data;
}

void GBinaryData::Clear() {
    const bool owned = ownsData_ != 0;
    BYTE* data = TakeData();
    if (owned)
        delete[] data;
}

// --- Stored form ----------------------------------------------------------------------------

void GBinaryData::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutULong(size_)
        .PutLong(ownsData_)
        .PutChars(reinterpret_cast<const char*>(data_), size_);
}

void GBinaryData::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    Clear();
    ULONG size = 0;
    LONG ownsData = 0;
    if (!in.GetULong(size) || !in.GetLong(ownsData))
        return;
    std::unique_ptr<BYTE[]> block;
    if (!ReadBlock(in, size, block) || !block) {
        // Nothing stored, no memory, or input that ended early: no bytes.
        ownsData_ = ownsData;
        return;
    }
    data_ = block.release();
    size_ = size;
    ownsData_ = 1;
}
