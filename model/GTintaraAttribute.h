// The automatic colour-adjustment setting: for each of three object kinds (0, 1, 2) one byte
// in each of two rows.
//
// Stored form after the flagged object's part: version word 1, then for kind 0, 1 and 2 in
// turn the row-0 byte and the row-1 byte, each as a 16-bit number.
#pragma once

#include "model/ModelKeys.h"
#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GTintaraAttribute : public MFlaggedObject {
    M_CLASS(GTintaraAttribute, MFlaggedObject, 792, Data);
    M_STORED_FORM(GTintaraAttribute);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kKinds = 3;
    static constexpr int32_t kRows = 2;
    // Key 0, with the rows of any key but keys::kTintaraTransparencyPreset.
    GTintaraAttribute();
    // Row 0 is (16, 22, 32) for keys::kTintaraTransparencyPreset, the one setting whose row 0
    // starts one step higher, and (15, 21, 31) for any other key; row 1 is (40, 50, 62).
    explicit GTintaraAttribute(uint32_t key);
    // The bytes in the order (kind 0, row 0), (kind 0, row 1), (kind 1, row 0), ...
    GTintaraAttribute(uint32_t key, BYTE kind0Row0, BYTE kind0Row1, BYTE kind1Row0, BYTE kind1Row1,
                      BYTE kind2Row0, BYTE kind2Row1);
    GTintaraAttribute(const GTintaraAttribute& other) = default;
    // Key, serial number, flag and both rows.
    GTintaraAttribute& operator=(const GTintaraAttribute& other) = default;

    ~GTintaraAttribute() override;
    // The same class, equal keys and all six bytes equal.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The colour filter reads the bytes itself: answers 0 and visits nothing.
    WORD Apply(GAttributeVisitor* visitor) override;

    // 0 for a kind outside 0..2 or a row outside 0..2. Rows 0 and 1 give (or take) that
    // byte and answer 1; row 2 answers 1 and reads or changes nothing.
    int32_t GetSetting(int32_t kind, int32_t row, BYTE& value) const;
    int32_t SetSetting(int32_t kind, int32_t row, BYTE value);
    // Both rows of other (null: nothing).
    void CopySettings(const GTintaraAttribute* other);
    // Of the same class with all six bytes equal; keys are not compared.
    bool HasSameSettings(const MPersistentObject* other) const;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    BYTE rows_[kRows][kKinds];
};
