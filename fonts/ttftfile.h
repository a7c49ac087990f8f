// The TrueType font file: GTTFontFile, the handle the output side holds, and the shared
// body behind it, GTTFontFileBody, which keeps the font's tables and glyphs in its caches
// (fonts/GTTTableCache.h, fonts/GGlyphCache.h) and the small values read from them once.
// The TrueType font pool (fonts/ttflpool.h) keeps one body per font id and hands out
// handles on it.
//
// Tables are named by number, the index of their tag in kTableTags. The body leaves how the
// font's bytes are reached to a derived body (fonts/GTTMappedFontBody.h reads a font file);
// everything it reads through it is checked against the table it comes from.
//
// Locks: the pool's lock, when it is taken, is taken before a body's lock, never after it;
// a handle's operations take the body's lock only. A body's lock comes from the
// operating-system factory (critical errors 301 and 302, source "ttftfile", when it cannot
// be taken or given back).
//
// Stored forms after the object base's part:
// - GTTFontFile: version word 1, the body's font id and generation (32-bit each); nothing
//   more without a body. A restore finds the body of that id with at least that
//   generation in the pool.
// - GTTFontFileBody: version word 1, generation, font id (32-bit each), the index-to-location
//   format (8-bit), the two metric groups (flag 32-bit, two signed 16-bit, one unsigned
//   16-bit each), the maxp flag (32-bit) and glyph count (unsigned 16-bit), the OS/2 flag
//   (32-bit) and value (signed 16-bit), the hhea flag (32-bit) and count (unsigned 16-bit),
//   the vhea flag (32-bit) and count (unsigned 16-bit), then the table cache and the glyph
//   cache as objects (the nil object when absent).
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class GByteBlock;
class GGlyphCache;
class GOSLock;
class GTTFontPool;
class GTTTableCache;

// The tables the reader knows, by number.
namespace tttable {
inline constexpr uint32_t kCmap = 0, kHead = 1, kGlyf = 2, kLoca = 3, kMaxp = 4, kMort = 5,
                          kName = 6, kOS2 = 7, kPost = 8, kCvt = 9, kFpgm = 13, kHhea = 16,
                          kHmtx = 17, kVhea = 18, kVmtx = 19, kGsub = 22, kPrep = 23, kVqlt = 24;
inline constexpr uint32_t kCount = 25;
} // namespace tttable

// What a glyph load is asked for and what it gives back: the glyph, the code kind of the
// text it serves, and, for code kinds 1 and 16 to 23, the glyph's horizontal metrics.
struct GGlyphDescription {
    uint32_t glyph = 0;
    int codeKind = 0;
    SHORT advance = 0;
    SHORT sideBearing = 0;
    BOOL metricsRead = 0;
};

class GTTFontFileBody : public MPersistentObject {
    M_ABSTRACT_CLASS(MPersistentObject, 860);
    M_STORED_FORM(GTTFontFileBody);

public:
    static constexpr uint32_t kVersion = 1;
    // Tables this long or longer are read straight from the font every time.
    static constexpr uint32_t kCacheLimit = 250000;
    // The deepest nesting of composite glyphs a load follows, whatever "maxp" says.
    static constexpr uint32_t kMaxComponentDepth = 16;

    // The four-character tag of a table number (null past the last).
    static const char* TableTag(uint32_t table);

    struct MetricGroup {
        ULONG flag = 0;
        SHORT first = 0;
        SHORT second = 0;
        WORD third = 0;
        bool operator==(const MetricGroup&) const = default;
    };

    explicit GTTFontFileBody(DWORD fontId = 0);
    // Only the object base and the font id: a copy starts without caches.
    GTTFontFileBody(const GTTFontFileBody& other);
    GTTFontFileBody& operator=(const GTTFontFileBody&) = delete;
    ~GTTFontFileBody() override;

    // The object base, the index-to-location format, the metric groups, the four read values
    // with their flags, and both caches; not the generation, the id or the id lists.
    bool IsSameContents(const MPersistentObject* other) const override;

    // --- The body's lock ---
    void Lock();
    void Unlock();
    bool IsLocked() const { return locked_ != 0; }

    // Merges the other's caches into this one's (only what this lacks moves) and copies its
    // cached values.
    virtual void TakeOver(GTTFontFileBody& other);

    // --- Left to the derived body: the font's bytes ---
    // The whole table into a new owned block (*block; null on failure): its length, or 0.
    virtual uint32_t ReadWholeTable(uint32_t table, GByteBlock*& block) = 0;
    // count bytes of the table from offset: count, or 0 when they do not lie in the table.
    virtual uint32_t ReadTablePart(uint32_t table, uint32_t offset, BYTE* buffer,
                                   uint32_t count) = 0;
    // The table's length, 0 when the font lacks it.
    virtual uint32_t TableLengthOf(uint32_t table) = 0;
    virtual BOOL IsCachingOn() = 0;
    // The second kind of glyph data for a glyph (a new block in *block), its length or 0.
    virtual uint32_t MakeGlyphImage(uint32_t glyph, const GGlyphDescription& description,
                                    GByteBlock*& block) = 0;

    // --- Defined here (the body locked by the caller) ---
    // The glyph's description bytes as a new block (a view on the cache, or owned), null
    // when it cannot be read; with cache the glyph is kept.
    virtual GByteBlock* GlyphData(uint32_t glyph, BOOL cache);
    // The glyph's offset in "glyf": 1, or 0 when it cannot be read.
    virtual BOOL GlyphOffset(uint32_t glyph, uint32_t& offset);

    BOOL HasRequiredTables();
    uint32_t ReadTable(uint32_t table, uint32_t offset, BOOL cache, BYTE* buffer, uint32_t count);
    uint32_t TableBlock(uint32_t table, BOOL cache, GByteBlock*& block);
    uint32_t TableLength(uint32_t table);
    int FontBox(SHORT box[4]);
    BOOL GlyphCount(WORD& count);
    BOOL OS2Value(SHORT& value);
    BOOL HorizontalMetrics(uint32_t glyph, SHORT& advance, SHORT& sideBearing);
    BOOL VerticalMetrics(uint32_t glyph, SHORT& advance, SHORT& sideBearing);
    uint32_t CharToGlyph(BOOL vertical, uint32_t code, int codeKind);
    BOOL LoadGlyph(GGlyphDescription& description);
    uint32_t GlyphImage(uint32_t glyph, const GGlyphDescription& description, GByteBlock*& block);
    BOOL CachedGlyph(uint32_t glyph, GByteBlock*& block);
    BOOL CachedGlyphImage(uint32_t glyph, GByteBlock*& block);
    void StoreGlyph(uint32_t glyph, GByteBlock* first, GByteBlock* second);
    // Reads the preloaded tables and glyph 0 (and, for Shift-JIS text, the glyph of 0xA5)
    // once.
    void Preload(GGlyphDescription& description);
    BOOL IsPreloaded() const { return preloaded_ != 0; }

    // --- Bookkeeping (the body locked by the caller) ---
    DWORD FontId() const { return fontId_; }
    DWORD Generation() const { return generation_; }
    void SetGeneration(DWORD generation) { generation_ = generation; }
    SHORT UseCount() const { return useCount_; }
    void SetUseCount(SHORT count) { useCount_ = count; }
    void AddUser(DWORD id);
    void RemoveUser(DWORD id);
    bool HasUser(DWORD id) const;
    void AddJob(DWORD id);
    void RemoveJob(DWORD id);
    uint32_t JobCount() const { return uint32_t(jobs_.size()); }
    const GTTTableCache* TableCache() const { return tableCache_.get(); }
    const GGlyphCache* GlyphCache() const { return glyphCache_.get(); }
    MetricGroup& Metrics(int which) { return metrics_[which & 1]; }

protected:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    // Forgets every cached table, glyph and value (a derived body whose font changed).
    void DropCached();

private:
    void StoreTable(uint32_t table, GByteBlock* block);
    void StoreNode(uint32_t glyph, GByteBlock* first, GByteBlock* second);
    bool ReadU16(uint32_t table, uint32_t offset, uint32_t& value);
    bool LocaFormat(uint32_t& format);
    bool LocaRange(uint32_t glyph, uint32_t& first, uint32_t& second);
    BOOL Metrics(uint32_t glyph, bool vertical, SHORT& advance, SHORT& sideBearing);
    // One load of a glyph with its components: the deepest nesting allowed, the composites
    // above the glyph being walked (one per depth), and the nesting of each composite found
    // whole already, which is not walked again.
    struct ComponentWalk {
        uint32_t limit = 0;
        uint32_t chain[kMaxComponentDepth + 1] = {};
        std::unordered_map<uint32_t, uint32_t> nesting;
    };
    // nesting becomes the levels of composites from the glyph down (0 for a simple glyph).
    BOOL LoadGlyphAt(uint32_t glyph, uint32_t depth, ComponentWalk& walk, uint32_t& nesting);
    uint32_t ComponentDepthLimit();
    uint32_t AdjustCode(uint32_t code, int codeKind, uint32_t platform, uint32_t encoding);

    GOSLock* lock_ = nullptr;
    ULONG locked_ = 0;
    DWORD generation_ = 0;
    DWORD fontId_ = 0;
    std::vector<DWORD> users_;
    std::vector<DWORD> jobs_;
    BYTE locaFormat_ = 0xFF;
    ULONG maxpRead_ = 0;
    WORD glyphCount_ = 0;
    ULONG os2Read_ = 0;
    SHORT os2Value_ = 0;
    ULONG hheaRead_ = 0;
    WORD hMetricCount_ = 0;
    ULONG vheaRead_ = 0;
    WORD vMetricCount_ = 0;
    MetricGroup metrics_[2];
    SHORT useCount_ = 0;
    ULONG preloaded_ = 0;
    // The deepest composite nesting followed ("maxp", at most kMaxComponentDepth); 0 until
    // read.
    uint32_t depthLimit_ = 0;
    std::unique_ptr<GTTTableCache> tableCache_;
    std::unique_ptr<GGlyphCache> glyphCache_;
};

class GTTFontFile : public MPersistentObject {
    M_CLASS(GTTFontFile, MPersistentObject, 859, Trusted);
    M_STORED_FORM(GTTFontFile);

public:
    static constexpr uint32_t kVersion = 1;

    // No body and no pool.
    GTTFontFile() = default;
    // A handle on the body for the pool: the body's use count grows by one.
    GTTFontFile(GTTFontPool* pool, GTTFontFileBody* body);
    // Only the object base: a copy has no body and no pool.
    GTTFontFile(const GTTFontFile& other) : MPersistentObject(other) {}
    GTTFontFile& operator=(const GTTFontFile&) = delete;
    // Hands the body back to the pool, which deletes it when no one else uses it.
    ~GTTFontFile() override;

    GTTFontFileBody* Body() const { return body_; }
    GTTFontPool* Pool() const { return pool_; }

    // Each operation locks the body, forwards to it and unlocks it; without a body each
    // answers 0 (or nothing).
    BOOL HasRequiredTables();
    uint32_t ReadTable(uint32_t table, uint32_t offset, BOOL cache, BYTE* buffer, uint32_t count);
    uint32_t TableBlock(uint32_t table, BOOL cache, GByteBlock*& block);
    uint32_t TableLength(uint32_t table);
    int FontBox(SHORT box[4]);
    BOOL GlyphCount(WORD& count);
    BOOL OS2Value(SHORT& value);
    BOOL HorizontalMetrics(uint32_t glyph, SHORT& advance, SHORT& sideBearing);
    BOOL VerticalMetrics(uint32_t glyph, SHORT& advance, SHORT& sideBearing);
    GByteBlock* GlyphData(uint32_t glyph, BOOL cache);
    BOOL GlyphOffset(uint32_t glyph, uint32_t& offset);
    uint32_t CharToGlyph(BOOL vertical, uint32_t code, int codeKind);
    BOOL LoadGlyph(GGlyphDescription& description);
    uint32_t GlyphImage(uint32_t glyph, const GGlyphDescription& description, GByteBlock*& block);
    BOOL CachedGlyph(uint32_t glyph, GByteBlock*& block);
    BOOL CachedGlyphImage(uint32_t glyph, GByteBlock*& block);
    void StoreGlyph(uint32_t glyph, GByteBlock* first, GByteBlock* second);
    void Preload(GGlyphDescription& description);
    // Adds the owner to the body's users and hands the body to the pool, which keeps it
    // (its use count raised) unless it holds one of that id already.
    void AddOwner(DWORD ownerId);

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    void Release();

    GTTFontFileBody* body_ = nullptr;
    GTTFontPool* pool_ = nullptr;
};
