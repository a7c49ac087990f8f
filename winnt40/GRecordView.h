// A settings record handed in from outside, read no further than its own sizes say it
// reaches: dmSize bytes of public part and dmDriverExtra bytes of private part after them.
// Every application hands the driver such records, so nothing in one is trusted: the view
// copies the public part into a record of the full public size with every field the record
// does not reach cleared (its dmFields bit too), and answers the private part's fields and
// data only where the record holds them.
//
// The caller's record must hold its size fields (its first 72 bytes); everything after them
// is read only within dmSize + dmDriverExtra.
#pragma once

#include "platform/kernel/WinTypes.h"
#include "platform/store/Spooler.h"

#include <cstddef>

class GRecordView {
public:
    // Where this driver puts its private part, and how long its header is before the data.
    static constexpr size_t kPrivateOffset = sizeof(DEVMODEW);
    static constexpr size_t kDataOffset = 270;
    static constexpr size_t kLengthOffset = 266;
    static constexpr WORD kDataCapacity = 902;

    // A null record gives an empty view: size 0, no fields, no private part.
    explicit GRecordView(const DEVMODEW* record);

    // The public part with only the fields the record holds; dmSize and dmDriverExtra as the
    // record gives them.
    const DEVMODEW& Public() const { return public_; }
    WORD Size() const { return public_.dmSize; }
    WORD DriverExtra() const { return public_.dmDriverExtra; }
    // dmSize + dmDriverExtra: how many bytes the record says it has.
    DWORD Extent() const { return DWORD(public_.dmSize) + public_.dmDriverExtra; }
    bool IsNull() const { return bytes_ == nullptr; }

    // The 16-bit value at the offset (little-endian), when the record reaches past it.
    bool Word(size_t offset, WORD& value) const;
    // The bytes from the offset on, when the record holds count of them; else null.
    const BYTE* BytesAt(size_t offset, size_t count) const;

    // The compressed model: only when the private part starts after a public part of the
    // size this driver writes (220 bytes), its data length (at 266) is at most the capacity
    // of 902 bytes and the record holds that many bytes of data. length 0 (no data) answers
    // true with a null data pointer.
    bool Data(const BYTE*& data, WORD& length) const;

private:
    const BYTE* bytes_ = nullptr;
    DEVMODEW public_{};
};

// The 16-bit and 32-bit little-endian fields of a record held in memory this driver owns.
WORD GetRecordWord(const BYTE* record, size_t offset);
void PutRecordWord(BYTE* record, size_t offset, WORD value);
DWORD GetRecordDword(const BYTE* record, size_t offset);
void PutRecordDword(BYTE* record, size_t offset, DWORD value);
