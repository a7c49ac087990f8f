// The version record of the printer-description data in the model: two version words (each
// a major number in its high and a minor number in its low 16 bits), a 16-bit number, two
// 32-bit values and a growing list of text lines. Either half of either version word can be
// bumped; the record is saved and restored with the rest of the model.
//
// Stored form after the object base's part: version word 1, the second version, the first
// version (32-bit each), the number (16-bit), value A, value B, the line count (32-bit each)
// and each line (its 32-bit length and its bytes). A restore of another version reads nothing
// more.
#pragma once

#include "kv/KvCString.h"
#include "model/GStringVector.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

// The halves of a version word.
inline WORD HighWord(DWORD word) { return WORD(word >> 16); }
inline WORD LowWord(DWORD word) { return WORD(word & 0xFFFF); }
inline void SetHighWord(WORD value, DWORD& word) { word = (DWORD(value) << 16) | LowWord(word); }
inline void SetLowWord(WORD value, DWORD& word) { word = (word & 0xFFFF0000u) | value; }

class GPMDVersionInfo : public MPersistentObject {
    M_CLASS(GPMDVersionInfo, MPersistentObject, 1051, Data);
    M_STORED_FORM(GPMDVersionInfo);

public:
    static constexpr uint32_t kVersion = 1;
    // Room for lines in a new record.
    static constexpr uint32_t kInitialLineCapacity = 64;
    // Room for lines after a copy or a restore empties them.
    static constexpr uint32_t kEmptiedLineCapacity = 1;

    // Key 0, versions 0, number 1, values 0, no lines.
    GPMDVersionInfo();
    GPMDVersionInfo(DWORD firstVersion, DWORD secondVersion, WORD number, uint32_t key);
    // Key, serial number and every member.
    GPMDVersionInfo(const GPMDVersionInfo& other);
    GPMDVersionInfo& operator=(const GPMDVersionInfo& other);

    ~GPMDVersionInfo() override;
    // The same class, equal keys, versions, number, values and lines (in the same order).
    bool IsSameContents(const MPersistentObject* other) const override;

    // Each raises its half of its version word by 1 (a major bump sets the minor number to
    // 0), unless that half is 0xFFFF already, and answers the half as it was before.
    WORD BumpFirstMinor();
    WORD BumpSecondMinor();
    WORD BumpFirstMajor();
    WORD BumpSecondMajor();

    DWORD GetFirstVersion() const { return firstVersion_; }
    DWORD GetSecondVersion() const { return secondVersion_; }
    WORD GetNumber() const { return number_; }
    DWORD GetValueA() const { return valueA_; }
    DWORD GetValueB() const { return valueB_; }
    void SetValueA(DWORD value) { valueA_ = value; }
    void SetValueB(DWORD value) { valueB_ = value; }
    // The record's own lines, not a copy.
    GStringVector& GetLines() { return lines_; }
    const GStringVector& GetLines() const { return lines_; }
    // False when the line could not be kept (memory ran out).
    [[nodiscard]] bool AddLine(const KvCString& text) { return lines_.Append(text); }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    DWORD firstVersion_ = 0;
    DWORD secondVersion_ = 0;
    WORD number_ = 1;
    DWORD valueA_ = 0;
    DWORD valueB_ = 0;
    GStringVector lines_{kInitialLineCapacity};
};
