/*
 * Implements the output bin. It maps bin ids to the numbers the output-bin setting keeps, and
 * collects the bins a person may choose from the installed output units. It also compares and
 * stores the two values a bin adds to a sheet holder. Offered walks the devices, then each unit's
 * children, and keeps only bins whose SettingNumber is non-zero. SaveMiddle and RestoreMiddle
 * write and read the third value and then the fourth, so their order must match.
 */
#include "model/GBin.h"

#include "kv/KvFactory.h"
#include "model/GPaperHandlingDevice.h"
#include "persist/MChildIterator.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <memory>

KV_REGISTER_CLASS(GBin);

GBin::GBin(const char* name, WORD binId, uint32_t key) : GSheetHolder(name, binId, key) {}

GBin::GBin(WORD displayId, const char* name, WORD binId, LONG firstValue, LONG secondValue,
           LONG capacity, LONG level, LONG thirdValue, LONG fourthValue, const char* displayText,
           const char* displayModule, uint32_t key)
    : GSheetHolder(displayId, name, binId, firstValue, secondValue, capacity, level, displayText,
                   displayModule, key),
      thirdValue_(thirdValue), fourthValue_(fourthValue) {}

GBin::~GBin() = default;

WORD GBin::SettingNumber(WORD binId) {
    if (binId == kStandardBin)
        return 1;
    // Accessory ids 41 to 70 map to 30 to 59; for example, bin id 45 gives 45 - 11 = 34.
    if (binId >= kFirstAccessoryBin && binId <= kLastAccessoryBin)
        return WORD(binId - kAccessoryBinOffset);
    return 0;
}

std::vector<std::pair<WORD, GBin*>> GBin::Offered(MPersistentObject* devices) {
    std::vector<std::pair<WORD, GBin*>> bins;
    // A null devices object gives no iterator, so the loop is skipped and the list comes back
    // empty.
    std::unique_ptr<MChildIterator> units(devices ? devices->NewChildIterator() : nullptr);
    while (units && units->Advance()) {
        auto* unit = MClassCast<GPaperHandlingDevice>(units->Current());
        if (!unit || !unit->IsInstalled() || unit->GetKind() != GPaperHandlingDevice::kOutputDevice)
            continue;
        // The mailboxes of a unit in its second model (ids 4 to 19, named by the user in 314)
        // have no number the settings could keep, so they are not offered.
        std::unique_ptr<MChildIterator> each(unit->NewChildIterator());
        while (each && each->Advance())
            if (auto* bin = MClassCast<GBin>(each->Current()))
                if (const WORD number = SettingNumber(bin->GetBinId()); number != 0)
                    bins.emplace_back(number, bin);
    }
    return bins;
}

bool GBin::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GBin* same = SameClass(*this, other);
    return same && SameHolderContents(*same) && same->thirdValue_ == thirdValue_ &&
           same->fourthValue_ == fourthValue_;
}

WORD GBin::Apply(GAttributeVisitor*) { return 1; }

void GBin::SaveMiddle(MFieldWriter& out) const { out.PutLong(thirdValue_).PutLong(fourthValue_); }

void GBin::RestoreMiddle(MFieldReader& in) {
    // Read in the same order that SaveMiddle writes them.
    in.GetLong(thirdValue_);
    in.GetLong(fourthValue_);
}
