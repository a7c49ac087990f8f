// An output bin of a paper-handling device: the children of an output device's models are
// bins. Its bin id is the one that the output-bin setting, the printer's bin maps and the
// bin groups of driver extensions use. Beyond what every sheet holder has, a bin carries a
// third value, which the manual-duplex filter reads (1 is treated apart from every other
// value), and a fourth value.
//
// Stored form: that of a sheet holder (model/GSheetHolder.h) with the third and the fourth
// value (32 bits each) between the level and the display name.
#pragma once

#include "model/GSheetHolder.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

class GBin : public GSheetHolder {
    M_CLASS(GBin, GSheetHolder, 1009, Data);

public:
    // Key 0, empty name, bin id 0, values 0, no capacity or level given, the default display
    // name.
    GBin() = default;
    // The defaults with that name (null: empty), bin id and key.
    GBin(const char* name, WORD binId, uint32_t key);
    GBin(WORD displayId, const char* name, WORD binId, LONG firstValue, LONG secondValue,
         LONG capacity, LONG level, LONG thirdValue, LONG fourthValue, const char* displayText,
         const char* displayModule, uint32_t key);
    // Key, serial number, flag and every field.
    GBin(const GBin& other) = default;
    GBin& operator=(const GBin& other) = default;

    ~GBin() override;
    // The same class, equal keys, names byte for byte, bin ids, all six values, and display
    // names that do not differ.
    bool IsSameContents(const MPersistentObject* other) const override;
    // No pipeline element acts on a bin: answers 1 and visits nothing.
    WORD Apply(GAttributeVisitor* visitor) override;

    // The standard bin, and the bins of an accessory (ids 41 to 70), kept by the output-bin
    // setting from 30 on.
    static constexpr WORD kStandardBin = 1;
    static constexpr WORD kFirstAccessoryBin = 41;
    static constexpr WORD kLastAccessoryBin = 70;
    static constexpr WORD kAccessoryBinOffset = 11;
    // The number the output-bin setting keeps for the bin of that id; 0 for a bin it cannot
    // keep, which is not offered.
    static WORD SettingNumber(WORD binId);
    // The bins a person may choose, each with its SettingNumber, in the order walked: those of
    // the installed output units among the devices (the composite under key 90 of the
    // printer's capabilities; null has none).
    static std::vector<std::pair<WORD, GBin*>> Offered(MPersistentObject* devices);

    WORD GetBinId() const { return HolderId(); }
    LONG GetThirdValue() const { return thirdValue_; }
    LONG GetFourthValue() const { return fourthValue_; }
    // The device query renames bins from the printer's answers. The first value has no
    // setter.
    using GSheetHolder::SetName;
    void SetThirdValue(LONG value) { thirdValue_ = value; }
    void SetFourthValue(LONG value) { fourthValue_ = value; }

private:
    void SaveMiddle(MFieldWriter& out) const override;
    void RestoreMiddle(MFieldReader& in) override;

    LONG thirdValue_ = 0;
    LONG fourthValue_ = 0;
};
