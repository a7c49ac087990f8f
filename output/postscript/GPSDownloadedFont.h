// The PostScript driver's downloaded-font records: one per font a job uses, printer-resident
// (kind 1) or downloaded as a Type 3 (2), Type 1 (3) or Type 42 (4) font. A record's name
// starts with its font id, under which its sub-fonts are defined in the printer; releasing
// a record removes those sub-fonts, gives its printer memory back and forgets its glyphs, so
// that a record used again after eviction defines and sends them again.
#pragma once

#include "fonts/GDownloadedFont.h"
#include "fonts/GDownloadedFontDriver.h"
#include "fonts/GTextFontBody.h"
#include "kv/KvCString.h"

#include <cstdint>

class GDeviceFontDescription;

// What a record asks of the PostScript driver beyond printer memory: to remove a font id's
// sub-fonts from the printer (and forget that they are defined), and the driver's own
// counter of download numbers.
class GPSDownloadedFontOwner : public GDownloadedFontDriver {
public:
    virtual void DeleteFontFamily(LONG fontId, LONG kind) = 0;
    DWORD NextDownloadNumber() { return ++downloadNumbers_; }
    void ResetDownloadNumbers() { downloadNumbers_ = 0; }

protected:
    ~GPSDownloadedFontOwner() = default;

private:
    DWORD downloadNumbers_ = 0;
};

// The signed decimal number at the start of a name: at most 32 characters looked at, an
// optional "-", digits up to the first other character; 0 without a digit.
LONG FontIdFromName(const KvCString& name);

class GPSDownloadedFont : public GDownloadedFont {
public:
    static constexpr LONG kResident = 1;
    static constexpr LONG kType3 = 2;
    static constexpr LONG kType1 = 3;
    static constexpr LONG kType42 = 4;

    explicit GPSDownloadedFont(GPSDownloadedFontOwner* owner);

    // With printer memory charged: a downloaded font's sub-fonts are removed under its font
    // id, the memory given back, the glyph count and the set of sent glyphs cleared.
    void Release() override;
    // The record's download number, taken from the driver's counter on first request (0
    // without a driver).
    virtual DWORD DownloadNumber();
    virtual void ResetDownloadNumbers();

    const GDeviceFontDescription* Description() const { return description_; }
    void SetDescription(const GDeviceFontDescription* description) { description_ = description; }
    WORD CharLimit() const { return charLimit_; }
    void SetCharLimit(WORD limit) { charLimit_ = limit; }
    LONG ExtraLong() const { return extraLong_; }
    void SetExtraLong(LONG value) { extraLong_ = value; }
    WORD ExtraShort() const { return extraShort_; }
    void SetExtraShort(WORD value) { extraShort_ = value; }

private:
    GPSDownloadedFontOwner* owner_;
    const GDeviceFontDescription* description_ = nullptr;
    WORD charLimit_ = 0xFFFF;
    LONG extraLong_ = 0;
    WORD extraShort_ = 0;
    DWORD downloadNumber_ = 0;
};

// A counted reference made with a new record for a driver, under the driver's names of the
// record operations. A text font holds one as its cache object.
class GPSDownloadedFontRef : public GDownloadedFontRef, public GTextFontCache {
public:
    explicit GPSDownloadedFontRef(GPSDownloadedFontOwner* owner);
    // Another reference to the record.
    explicit GPSDownloadedFontRef(GPSDownloadedFont* record);

    GPSDownloadedFont* PSRecord() const { return static_cast<GPSDownloadedFont*>(Record()); }

    LONG Kind() const { return State(); }
    void SetKind(LONG kind) { SetState(kind); }
    DWORD MemorySize() const { return Bytes(); }
    DWORD AddMemory(DWORD bytes) { return AddBytes(bytes); }
    WORD SentCount() const { return CharacterCount(); }
    void AddSentCount(WORD n) { AddCharacters(n); }
    LONG CharKind() const { return ValueA(); }
    void SetCharKind(LONG kind) { SetValueA(kind); }
    bool IsCharSent(uint32_t code) const { return IsUsed(code); }
    void MarkCharSent(uint32_t code) { AddUsed(code); }
    bool IsValid() const { return Active() != 0; }
    const GDeviceFontDescription* Description() const { return PSRecord()->Description(); }
    void SetDescription(const GDeviceFontDescription* d) { PSRecord()->SetDescription(d); }
    WORD CharLimit() const { return PSRecord()->CharLimit(); }
    DWORD DownloadNumber() { return PSRecord()->DownloadNumber(); }
    void ResetDownloadNumbers() { PSRecord()->ResetDownloadNumbers(); }
    LONG ExtraLong() const { return PSRecord()->ExtraLong(); }
    void SetExtraLong(LONG value) { PSRecord()->SetExtraLong(value); }
    WORD ExtraShort() const { return PSRecord()->ExtraShort(); }
    void SetExtraShort(WORD value) { PSRecord()->SetExtraShort(value); }
};
