// A block of bytes as a persistent leaf. The owns flag tells whether the object frees the
// bytes: a block handed over with a non-zero flag must come from new BYTE[], and is
// freed with delete[]. The bytes that a copy or a restore allocates always belong to the
// object that holds them, so their flag is 1.
//
// Stored form after the object base's part: version word 1, size (32-bit unsigned), owns
// flag (32-bit signed), then the bytes, one character each.
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

class GBinaryData : public MPersistentObject {
    M_CLASS(GBinaryData, MPersistentObject, 4, Data);
    M_STORED_FORM(GBinaryData);

public:
    static constexpr uint32_t kVersion = 1;

    // No bytes, size 0, flag 0.
    GBinaryData();
    explicit GBinaryData(uint32_t key);
    // Takes the pointer itself; with a non-zero flag the object frees it.
    GBinaryData(BYTE* data, DWORD size, LONG ownsData, uint32_t key);
    // Key 0, a new serial number and a copy of the bytes, which the copy owns.
    GBinaryData(const GBinaryData& other);
    GBinaryData& operator=(const GBinaryData&) = delete;

    // Frees owned bytes.
    ~GBinaryData() override;
    // The same class, equal keys, equal sizes, and the same block or equal bytes.
    bool IsSameContents(const MPersistentObject* other) const override;

    // Frees owned bytes (unless they are the block given), then takes the new values.
    void SetData(BYTE* data, DWORD size, LONG ownsData);
    // Hands the block to the caller, who then owns it, and clears the object without
    // freeing anything.
    BYTE* TakeData();
    // Frees owned bytes and clears data, size and flag.
    void Clear();

    const BYTE* Data() const { return data_; }
    DWORD Size() const { return size_; }
    LONG OwnsData() const { return ownsData_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    BYTE* data_ = nullptr;
    DWORD size_ = 0;
    LONG ownsData_ = 0;
};
