// What an input tray (GTray) and an output bin (GBin) share: a stack of sheets with an id,
// a name and a display name, a capacity and a current level, and two further values.
//
// The class adds no level of its own to the stored form: it writes the fields of both
// classes, which are laid out alike, around the fields each class adds in the middle.
// Stored form after the flagged object's part: version word 2, the name (its 32-bit length
// and its bytes), the id (16 bits), the first and second value, capacity and level (32 bits
// each), the fields of the class, then the display name as an object graph. Version 1 had
// no display name: such a form restores every other field and keeps the display name; a
// later version is left unread after its version word.
#pragma once

#include "kv/KvCString.h"
#include "model/GDisplayString.h"
#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GSheetHolder : public MFlaggedObject {
    M_STORED_FORM(GSheetHolder);

public:
    static constexpr uint32_t kVersion = 2;
    // The capacity or level of a holder that states none.
    static constexpr LONG kNotGiven = -1;

    ~GSheetHolder() override;

    const KvCString& GetName() const { return name_; }
    LONG GetFirstValue() const { return firstValue_; }
    LONG GetSecondValue() const { return secondValue_; }
    // The most sheets the holder takes; kNotGiven when unknown.
    LONG GetCapacity() const { return capacity_; }
    // The sheets it holds now; kNotGiven when unknown.
    LONG GetLevel() const { return level_; }
    const GDisplayString& GetDisplayString() const { return displayName_; }

    void SetSecondValue(LONG value) { secondValue_ = value; }
    void SetCapacity(LONG capacity) { capacity_ = capacity; }
    void SetDisplayString(const GDisplayString& displayName) { displayName_ = displayName; }

    // As a number of sheets (percent false): the level becomes amount when amount is below
    // the capacity (a signed comparison, so nothing fits while the capacity is kNotGiven).
    // As a percentage of a given, positive capacity (percent true): 0 to 100, where 100 is
    // the capacity itself and the amounts between round down. False, with nothing changed,
    // when the amount does not fit.
    [[nodiscard]] bool SetLevel(LONG amount, bool percent);

protected:
    // Key 0, empty name, id 0, values 0, no capacity or level given, the default display
    // name.
    GSheetHolder() = default;
    // A null name is the empty name.
    GSheetHolder(const char* name, WORD id, uint32_t key);
    GSheetHolder(const char* name, WORD id, LONG firstValue, LONG secondValue, LONG capacity,
                 LONG level, uint32_t key);
    // The display name built from displayId and the two texts.
    GSheetHolder(WORD displayId, const char* name, WORD id, LONG firstValue, LONG secondValue,
                 LONG capacity, LONG level, const char* displayText, const char* displayModule,
                 uint32_t key);
    GSheetHolder(const GSheetHolder& other) = default;
    GSheetHolder& operator=(const GSheetHolder& other) = default;

    WORD HolderId() const { return id_; }
    void SetName(const KvCString& name) { name_ = name; }
    void SetFirstValue(LONG value) { firstValue_ = value; }

    // The fields that both classes compare: keys, names byte for byte, id, values, capacity,
    // level and display names. The caller has made sure that other is of its own class.
    bool SameHolderContents(const GSheetHolder& other) const;

    // The fields a class stores between the level and the display name.
    virtual void SaveMiddle(MFieldWriter& out) const = 0;
    virtual void RestoreMiddle(MFieldReader& in) = 0;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    KvCString name_;
    WORD id_ = 0;
    LONG firstValue_ = 0;
    LONG secondValue_ = 0;
    LONG capacity_ = kNotGiven;
    LONG level_ = kNotGiven;
    GDisplayString displayName_;
};
