/*
 * Keeps the colour-adjustment setting as a byte table indexed rows_[row][kind], with two rows and
 * three kinds, seeded from constant rows chosen by key. Save writes kind by kind, row inside kind,
 * so a plain key stores 15, 40, 21, 50, 31, 62. GetSetting and SetSetting share one range check
 * that also admits an inert third row. Equality runs the flagged base's check, then
 * HasSameSettings, which compares the six bytes. CopySettings copies only those bytes and leaves
 * key and flag as they were.
 */
#include "model/GTintaraAttribute.h"

#include "kv/KvFactory.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <cstring>

KV_REGISTER_CLASS(GTintaraAttribute);

namespace {

// The rows a key's setting starts with.
constexpr BYTE kRaisedRow0[] = {16, 22, 32};
// Row 0 for any key but the transparency preset; kRaisedRow0 is one higher in each kind.
constexpr BYTE kPlainRow0[] = {15, 21, 31};
constexpr BYTE kRow1[] = {40, 50, 62};

// A row that holds no byte, yet is a valid row to ask for: it answers 1 and does nothing.
constexpr int32_t kInertRow = 2;

// Admits kind 0..2 and row 0..2, so row 2 passes though rows_ has only two rows; GetSetting and
// SetSetting therefore skip it before indexing.
bool NamesSetting(int32_t kind, int32_t row) {
    return kind >= 0 && kind < GTintaraAttribute::kKinds && row >= 0 && row <= kInertRow;
}

} // namespace

GTintaraAttribute::GTintaraAttribute() : GTintaraAttribute(0) {}

GTintaraAttribute::GTintaraAttribute(uint32_t key) : MFlaggedObject(key) {
    // copy_n takes kKinds bytes, so each constant row must hold exactly three.
    std::copy_n(key == keys::kTintaraTransparencyPreset ? kRaisedRow0 : kPlainRow0, kKinds,
                rows_[0]);
    std::copy_n(kRow1, kKinds, rows_[1]);
}

GTintaraAttribute::GTintaraAttribute(uint32_t key, BYTE kind0Row0, BYTE kind0Row1, BYTE kind1Row0,
                                     BYTE kind1Row1, BYTE kind2Row0, BYTE kind2Row1)
    : MFlaggedObject(key), rows_{{kind0Row0, kind1Row0, kind2Row0},
                                 {kind0Row1, kind1Row1, kind2Row1}} {}

GTintaraAttribute::~GTintaraAttribute() = default;

// --- Stored form ----------------------------------------------------------------------------

void GTintaraAttribute::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion);
    for (int32_t kind = 0; kind < kKinds; ++kind) {
        for (int32_t row = 0; row < kRows; ++row)
            out.PutUShort(rows_[row][kind]);
    }
}

// Only the low byte of each stored number is kept; the rows change only when all six were
// read.
void GTintaraAttribute::Restore(MFieldReader in) {
    if (!in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        return;
    // Reads into a local table so that a short stream leaves rows_ as it was rather than half
    // overwritten.
    BYTE rows[kRows][kKinds];
    for (int32_t kind = 0; kind < kKinds; ++kind) {
        for (int32_t row = 0; row < kRows; ++row) {
            WORD stored = 0;
            if (!in.GetUShort(stored))
                return;
            // Only the low byte survives: a stored 300 becomes 44.
            rows[row][kind] = static_cast<BYTE>(stored);
        }
    }
    std::memcpy(rows_, rows, sizeof rows_);
}

// --- Comparison -----------------------------------------------------------------------------

bool GTintaraAttribute::IsSameContents(const MPersistentObject* other) const {
    return other == this || (MFlaggedObject::IsSameContents(other) && HasSameSettings(other));
}

bool GTintaraAttribute::HasSameSettings(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GTintaraAttribute* same = SameClass(*this, other);
    return same && std::memcmp(same->rows_, rows_, sizeof rows_) == 0;
}

WORD GTintaraAttribute::Apply(GAttributeVisitor*) { return 0; }

// --- Settings -------------------------------------------------------------------------------

int32_t GTintaraAttribute::GetSetting(int32_t kind, int32_t row, BYTE& value) const {
    if (!NamesSetting(kind, row))
        return 0;
    // Row 2 answers 1 without touching value, so the caller's variable keeps what it held.
    if (row != kInertRow)
        value = rows_[row][kind];
    return 1;
}

int32_t GTintaraAttribute::SetSetting(int32_t kind, int32_t row, BYTE value) {
    if (!NamesSetting(kind, row))
        return 0;
    if (row != kInertRow)
        rows_[row][kind] = value;
    return 1;
}

void GTintaraAttribute::CopySettings(const GTintaraAttribute* other) {
    if (other && other != this)
        std::memcpy(rows_, other->rows_, sizeof rows_);
}
