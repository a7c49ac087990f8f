// What the VQL 5 driver knows of a font it realised on the printer: the font's own printer
// id, and for each block of 256 codes (code >> 8) the printer id of the soft font that holds
// the block and whether its header went out; whether the font goes by the label path; and
// the counted handle through which a text font and the driver's list hold the record.
//
// Kinds (the record's state): 1 a font the printer holds, 2 a bitmap soft font, 3 a TrueType
// soft font. Printer ids come from the driver (GVqlSoftFontHost), which numbers its job's
// soft fonts from 1001, so that two jobs in one process never share a counter.
#pragma once

#include "fonts/GDownloadedFont.h"
#include "fonts/GDownloadedFontDriver.h"
#include "fonts/GTextFontBody.h"
#include "platform/kernel/WinTypes.h"

#include <array>
#include <cstdint>
#include <memory>

class GDeviceFontDescription;

// What a record asks of the driver beyond printer memory: the next soft-font id of the job,
// the counter set back, and a soft font deleted from the printer by its id.
class GVqlSoftFontHost {
public:
    virtual DWORD NextSoftFontId() = 0;
    virtual void ResetSoftFontIds() = 0;
    virtual void DeleteSoftFont(DWORD id) = 0;

protected:
    ~GVqlSoftFontHost() = default;
};

// A soft-font id counter: the first id after a reset is 1001.
class GVqlSoftFontIds {
public:
    static constexpr DWORD kResetValue = 1000;
    DWORD Next() { return ++last_; }
    void Reset() { last_ = kResetValue; }

private:
    DWORD last_ = kResetValue;
};

class GVqlDownloadedFont : public GDownloadedFont {
public:
    static constexpr LONG kResident = 1;
    static constexpr LONG kBitmap = 2;
    static constexpr LONG kTrueType = 3;
    static constexpr int kBlocks = 256;

    GVqlDownloadedFont(GDownloadedFontDriver* driver, GVqlSoftFontHost* host)
        : GDownloadedFont(driver), host_(host) {}

    // The font's own printer id, taken from the driver's counter on the first call.
    DWORD FontId();
    // The printer id of the block of code (code >> 8), taken on the first call for the block.
    DWORD BlockId(WORD code);
    // 0 when the block has none yet.
    DWORD BlockIdIfTaken(WORD code) const { return blocks_[code >> 8].id; }
    void MarkBlockHeaderSent(WORD code) { blocks_[code >> 8].headerSent = 1; }
    bool IsBlockHeaderSent(WORD code) const { return blocks_[code >> 8].headerSent != 0; }
    void MarkLabelFont() { labelFont_ = 1; }
    bool IsLabelFont() const { return labelFont_ != 0; }
    // Sets the driver's id counter back, so that its next id is 1001; answers 1.
    BOOL ResetIds();
    // Deletes the soft fonts the record took on the printer (none for a font the printer
    // holds, nothing for a record that holds no printer memory), gives the memory back and
    // forgets the characters sent. The font's own id goes, so that the next download takes a
    // new one; the blocks keep theirs and send their headers again.
    void Release() override;

    // The glyphs sent as the components of composite glyphs, apart from the codes sent.
    bool IsGlyphSent(WORD glyph) const { return sentGlyphs_.Contains(glyph); }
    void MarkGlyphSent(WORD glyph) { sentGlyphs_.Add(glyph); }

    LONG CharKind() const { return charKind_; }
    void SetCharKind(LONG kind) { charKind_ = kind; }
    WORD CharLimit() const { return charLimit_; }
    void SetCharLimit(WORD limit) { charLimit_ = limit; }
    const GDeviceFontDescription* Description() const { return description_; }
    void SetDescription(const GDeviceFontDescription* description) { description_ = description; }
    GVqlSoftFontHost* Host() const { return host_; }

private:
    struct Block {
        DWORD id = 0;
        DWORD headerSent = 0;
    };
    GVqlSoftFontHost* host_;
    DWORD fontId_ = 0;
    std::array<Block, kBlocks> blocks_{};
    LONG labelFont_ = 0;
    LONG charKind_ = 0;
    WORD charLimit_ = 0xFFFF;
    GUsedCharSet sentGlyphs_;
    const GDeviceFontDescription* description_ = nullptr;
};

// A text font holds its record through one of these as its cache object.
class GVqlDownloadedFontRef : public GDownloadedFontRef, public GTextFontCache {
public:
    // A handle on a new record of the driver.
    static std::unique_ptr<GVqlDownloadedFontRef> Create(GDownloadedFontDriver* driver,
                                                         GVqlSoftFontHost* host);
    explicit GVqlDownloadedFontRef(GVqlDownloadedFont* record) : GDownloadedFontRef(record) {}
    // A new handle on the same record.
    std::unique_ptr<GVqlDownloadedFontRef> NewRef() const;

    GVqlDownloadedFont* Font() const { return static_cast<GVqlDownloadedFont*>(Record()); }
    LONG Kind() const { return State(); }
    void SetKind(LONG kind) { SetState(kind); }
    bool IsValid() const { return Active() != 0; }
    bool IsCharSent(uint32_t code) const { return IsUsed(code); }
    void MarkCharSent(uint32_t code) { AddUsed(code); }
    WORD SentCount() const { return CharacterCount(); }
    void AddSentCount(WORD n) { AddCharacters(n); }
    DWORD MemorySize() const { return Bytes(); }
    DWORD AddMemory(DWORD n) { return AddBytes(n); }
};
