/*
 * Copies a caller's DEVMODEW into a full-size, zero-initialised copy, up to the smaller of dmSize
 * and the full size. It then clears the dmFields bit of every listed field that ends past that
 * point. Reads from the private part, such as Word, BytesAt and Data, are all checked against
 * dmSize plus dmDriverExtra.
 */
#include "winnt40/GRecordView.h"

#include <cstring>

namespace {

// Where each field of the public part lies, with the dmFields bit that says it holds a value.
struct Field {
    DWORD bit;
    // For example, dmTTOption ends at byte 100.
    size_t end; // offset of the byte after the field
};

#define TARN_FIELD(bit, member)                                                                    \
    { bit, offsetof(DEVMODEW, member) + sizeof(DEVMODEW::member) }
constexpr Field kFields[] = {
    TARN_FIELD(DM_ORIENTATION, dmOrientation),
    TARN_FIELD(DM_PAPERSIZE, dmPaperSize),
    TARN_FIELD(DM_PAPERLENGTH, dmPaperLength),
    TARN_FIELD(DM_PAPERWIDTH, dmPaperWidth),
    TARN_FIELD(DM_SCALE, dmScale),
    TARN_FIELD(DM_COPIES, dmCopies),
    TARN_FIELD(DM_DEFAULTSOURCE, dmDefaultSource),
    TARN_FIELD(DM_PRINTQUALITY, dmPrintQuality),
    TARN_FIELD(DM_COLOR, dmColor),
    TARN_FIELD(DM_DUPLEX, dmDuplex),
    TARN_FIELD(DM_YRESOLUTION, dmYResolution),
    TARN_FIELD(DM_TTOPTION, dmTTOption),
    TARN_FIELD(DM_COLLATE, dmCollate),
    TARN_FIELD(DM_FORMNAME, dmFormName),
    TARN_FIELD(DM_ICMMETHOD, dmICMMethod),
    TARN_FIELD(DM_ICMINTENT, dmICMIntent),
};
#undef TARN_FIELD

} // namespace

GRecordView::GRecordView(const DEVMODEW* record) {
    if (!record)
        return;
    bytes_ = reinterpret_cast<const BYTE*>(record);
    const size_t headerEnd = offsetof(DEVMODEW, dmFields);
    std::memcpy(&public_, bytes_, headerEnd);
    // With dmSize 100, dmTTOption keeps its bit, while dmCollate (ending at 102), dmFormName and
    // the ICM fields stay zero and lose their bits.
    const size_t reached = public_.dmSize < sizeof(DEVMODEW) ? public_.dmSize : sizeof(DEVMODEW);
    if (reached > headerEnd)
        std::memcpy(reinterpret_cast<BYTE*>(&public_) + headerEnd, bytes_ + headerEnd,
                    reached - headerEnd);
    if (reached < offsetof(DEVMODEW, dmFields) + sizeof(DWORD))
        public_.dmFields = 0;
    for (const Field& field : kFields)
        if (field.end > reached)
            public_.dmFields &= ~field.bit;
}

bool GRecordView::Word(size_t offset, WORD& value) const {
    const BYTE* at = BytesAt(offset, 2);
    if (!at)
        return false;
    value = GetRecordWord(at, 0);
    return true;
}

const BYTE* GRecordView::BytesAt(size_t offset, size_t count) const {
    // Offsets count from the record's start: with dmSize 220 and dmDriverExtra 150, the extent is
    // 370 bytes.
    if (!bytes_ || offset + count > Extent())
        return nullptr;
    return bytes_ + offset;
}

bool GRecordView::Data(const BYTE*& data, WORD& length) const {
    data = nullptr;
    length = 0;
    WORD stored = 0;
    if (Size() != kPrivateOffset || !Word(kLengthOffset, stored) || stored > kDataCapacity)
        return false;
    // The length and capacity fields and the data after them lie within the private part.
    if (DriverExtra() < kDataOffset - kPrivateOffset + stored)
        return false;
    length = stored;
    data = stored ? bytes_ + kDataOffset : nullptr;
    return true;
}

WORD GetRecordWord(const BYTE* record, size_t offset) {
    return WORD(record[offset] | (record[offset + 1] << 8));
}

void PutRecordWord(BYTE* record, size_t offset, WORD value) {
    record[offset] = BYTE(value);
    record[offset + 1] = BYTE(value >> 8);
}

DWORD GetRecordDword(const BYTE* record, size_t offset) {
    return DWORD(GetRecordWord(record, offset)) | (DWORD(GetRecordWord(record, offset + 2)) << 16);
}

void PutRecordDword(BYTE* record, size_t offset, DWORD value) {
    PutRecordWord(record, offset, WORD(value));
    PutRecordWord(record, offset + 2, WORD(value >> 16));
}
