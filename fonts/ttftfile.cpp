/*
 * Holds one TrueType font's read data in GTTFontFileBody: tables and glyphs cached in a
 * GTTTableCache and a GGlyphCache, plus a few header values read once and remembered with read
 * flags, all written and read back by Save and Restore. Storing into the caches and first reading
 * a header value raise generation_, which the pool compares when a restored body meets a held one.
 * Reads try the cache first and otherwise go to the font through TableLengthOf, ReadWholeTable and
 * ReadTablePart, keeping whole tables below kCacheLimit when caching is on. The body's methods
 * take no lock themselves. GTTFontFile, a counted handle on a body, locks it around each forwarded
 * call and gives it back through the pool, so the pool's lock comes first.
 */
#include "fonts/ttftfile.h"

#include "fonts/GGlyphCache.h"
#include "fonts/GTTTableCache.h"
#include "fonts/TrueTypeTables.h"
#include "fonts/ttflpool.h"
#include "fonts/unicode.h"
#include "graphics/GByteBlock.h"
#include "kv/KvFactory.h"
#include "persist/SameClass.h"
#include "winnt40/services/GOSLock.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cstring>
#include <new>

KV_REGISTER_CLASS(GTTFontFile);

namespace {

constexpr const char* kSource = "ttftfile";
// The places the critical-error reports name.
constexpr DWORD kLockLine = 1833;
constexpr DWORD kUnlockLine = 1802;

// The tags by table number; number 24 is the table of the printer language's font data.
constexpr char kTableTags[] = "cmapheadglyflocamaxpmortnameOS/2postcvt edt0edt1crypfpgmgdir"
                              "hdmxhheahmtxvheavmtxkernLTSHGSUBprepVQLT";
// Four characters per table plus the terminator, so each table added to tttable needs four more
// characters here.
static_assert(sizeof(kTableTags) == 4 * tttable::kCount + 1);

// HasRequiredTables answers 1 only when every one of these has a nonzero length.
constexpr uint32_t kRequired[] = {tttable::kCmap, tttable::kGlyf, tttable::kHead, tttable::kHhea,
                                  tttable::kHmtx, tttable::kLoca, tttable::kMaxp, tttable::kName,
                                  tttable::kPost, tttable::kOS2};

// The tables Preload reads whole into the cache, or records as absent.
constexpr uint32_t kPreloaded[] = {tttable::kCmap, tttable::kMaxp, tttable::kMort, tttable::kName,
                                   tttable::kOS2,  tttable::kCvt,  tttable::kHead, tttable::kFpgm,
                                   tttable::kHhea, tttable::kHmtx, tttable::kVhea, tttable::kVmtx,
                                   tttable::kGsub, tttable::kPrep};

// A zero-length owning block that stands for an absent table or an empty glyph. It is null when
// memory runs short.
GByteBlock* EmptyBlock() { return new (std::nothrow) GByteBlock(nullptr, 0, TRUE); }

// A null block gives an empty view, so the parsers see no data instead of a null pointer.
truetype::Bytes View(const GByteBlock* block) {
    return block ? truetype::Bytes(block->GetData(), block->GetLength()) : truetype::Bytes();
}

// The code kind a wide code converts to for a subtable's encoding (3: simplified Chinese,
// as the preference rows pair them; 4: traditional Chinese).
int KindOfEncoding(uint32_t encoding) {
    switch (encoding) {
    case 2:
        return codekind::kShiftJis;
    case 3:
        return codekind::kChineseSimplified;
    case 4:
        return codekind::kChineseTraditional;
    case 5:
        return codekind::kWansungWide;
    case 6:
        return codekind::kJohab;
    default:
        return 0;
    }
}

} // namespace

// --- GTTFontFileBody --------------------------------------------------------------------------

const char* GTTFontFileBody::TableTag(uint32_t table) {
    // Table 2 points 8 characters in, at "glyf". The pointer is followed by the rest of the tags,
    // not by a terminator after four characters.
    return table < tttable::kCount ? kTableTags + 4 * size_t{table} : nullptr;
}

GTTFontFileBody::GTTFontFileBody(DWORD fontId) : fontId_(fontId) {
    // Without an OS factory the body has no lock, and Lock and Unlock then do nothing.
    if (GOSFactory* factory = GOSFactory::Instance())
        lock_ = factory->NewLock();
}

// The copy makes its own lock through the id constructor and takes only the base object's state.
// Its other members keep the defaults that constructor gives them.
GTTFontFileBody::GTTFontFileBody(const GTTFontFileBody& other) : GTTFontFileBody(other.fontId_) {
    MPersistentObject::operator=(other);
}

GTTFontFileBody::~GTTFontFileBody() { delete lock_; }

void GTTFontFileBody::Lock() {
    // locked_ is set only when entering the lock succeeded.
    if (lock_ && EnterLock(*lock_, kSource, kLockLine))
        locked_ = 1;
}

void GTTFontFileBody::Unlock() {
    if (!lock_)
        return;
    locked_ = 0;
    LeaveLock(*lock_, kSource, kUnlockLine);
}

void GTTFontFileBody::Save(MFieldWriter out) const {
    // The field order must match Restore's reads one for one, including both metric groups, so a
    // new field belongs in both methods.
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutULong(generation_)
        .PutULong(fontId_)
        .PutUChar(locaFormat_);
    for (const MetricGroup& group : metrics_)
        out.PutULong(group.flag)
            .PutShort(group.first)
            .PutShort(group.second)
            .PutUShort(group.third);
    out.PutULong(maxpRead_)
        .PutUShort(glyphCount_)
        .PutULong(os2Read_)
        .PutShort(os2Value_)
        .PutULong(hheaRead_)
        .PutUShort(hMetricCount_)
        .PutULong(vheaRead_)
        .PutUShort(vMetricCount_)
        .PutObject(tableCache_.get())
        .PutObject(glyphCache_.get());
}

void GTTFontFileBody::Restore(MFieldReader in) {
    // Each failed read stops here and leaves every later member as it was.
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    ULONG generation = 0, fontId = 0;
    if (!in.GetULong(generation) || !in.GetULong(fontId) || !in.GetUChar(locaFormat_))
        return;
    // The generation and id are assigned only once all three leading fields have been read.
    generation_ = generation;
    fontId_ = fontId;
    for (MetricGroup& group : metrics_) {
        if (!in.GetULong(group.flag) || !in.GetShort(group.first) || !in.GetShort(group.second) ||
            !in.GetUShort(group.third))
            return;
    }
    if (!in.GetULong(maxpRead_) || !in.GetUShort(glyphCount_) || !in.GetULong(os2Read_) ||
        !in.GetShort(os2Value_) || !in.GetULong(hheaRead_) || !in.GetUShort(hMetricCount_) ||
        !in.GetULong(vheaRead_) || !in.GetUShort(vMetricCount_))
        return;
    GTTTableCache* tables = nullptr;
    const bool tablesWhole = in.GetOwnedAs(tables);
    // The table cache is replaced by whatever GetOwnedAs left. The glyph cache is read only after
    // a whole table cache and otherwise keeps its old value.
    tableCache_.reset(tables);
    if (!tablesWhole)
        return;
    GGlyphCache* glyphs = nullptr;
    in.GetOwnedAs(glyphs);
    glyphCache_.reset(glyphs);
}

void GTTFontFileBody::DropCached() {
    tableCache_.reset();
    glyphCache_.reset();
    // 0xFF is LocaFormat's unread mark, and the read flags at 0 make every header value be read
    // again. Generation 0 makes any body with data count as newer than this one.
    locaFormat_ = 0xFF;
    maxpRead_ = os2Read_ = hheaRead_ = vheaRead_ = 0;
    glyphCount_ = hMetricCount_ = vMetricCount_ = 0;
    os2Value_ = 0;
    metrics_[0] = metrics_[1] = MetricGroup{};
    preloaded_ = 0;
    depthLimit_ = 0;
    generation_ = 0;
}

// Besides the base comparison, it compares the parsed values and both caches. Generation, users
// and jobs are left out; the pool's kCompare checks generation itself.
bool GTTFontFileBody::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const auto* same = dynamic_cast<const GTTFontFileBody*>(other);
    // The class ids must match exactly, so an object of a derived class never equals a plain body.
    if (!same || same->classId() != classId() || !MPersistentObject::IsSameContents(other))
        return false;
    auto cachesEqual = [](const MPersistentObject* a, const MPersistentObject* b) {
        // Two caches match when both are absent, or when both are present with the same contents.
        return (!a && !b) || (a && b && a->IsSameContents(b));
    };
    return locaFormat_ == same->locaFormat_ && metrics_[0] == same->metrics_[0] &&
           metrics_[1] == same->metrics_[1] && maxpRead_ == same->maxpRead_ &&
           glyphCount_ == same->glyphCount_ && os2Read_ == same->os2Read_ &&
           os2Value_ == same->os2Value_ && hheaRead_ == same->hheaRead_ &&
           hMetricCount_ == same->hMetricCount_ && vheaRead_ == same->vheaRead_ &&
           vMetricCount_ == same->vMetricCount_ &&
           cachesEqual(tableCache_.get(), same->tableCache_.get()) &&
           cachesEqual(glyphCache_.get(), same->glyphCache_.get());
}

// The caches are merged, and made first when this body has none, so entries this body already held
// are offered to Merge rather than thrown away. Generation, users, jobs and the use count are
// untouched; EntryEvent sets the generation afterwards.
void GTTFontFileBody::TakeOver(GTTFontFileBody& other) {
    if (&other == this)
        return;
    if (other.tableCache_) {
        if (!tableCache_)
            tableCache_ = std::make_unique<GTTTableCache>();
        tableCache_->Merge(*other.tableCache_);
    }
    if (other.glyphCache_) {
        if (!glyphCache_)
            glyphCache_ = std::make_unique<GGlyphCache>();
        glyphCache_->Merge(*other.glyphCache_);
    }
    locaFormat_ = other.locaFormat_;
    metrics_[0] = other.metrics_[0];
    metrics_[1] = other.metrics_[1];
    maxpRead_ = other.maxpRead_;
    glyphCount_ = other.glyphCount_;
    os2Read_ = other.os2Read_;
    os2Value_ = other.os2Value_;
    hheaRead_ = other.hheaRead_;
    hMetricCount_ = other.hMetricCount_;
    vheaRead_ = other.vheaRead_;
    vMetricCount_ = other.vMetricCount_;
}

// --- Users and jobs ---

void GTTFontFileBody::AddUser(DWORD id) {
    // An owner is listed at most once; RemoveUser removes every copy of the id.
    if (!HasUser(id))
        users_.push_back(id);
}

void GTTFontFileBody::RemoveUser(DWORD id) { std::erase(users_, id); }

bool GTTFontFileBody::HasUser(DWORD id) const {
    return std::find(users_.begin(), users_.end(), id) != users_.end();
}

void GTTFontFileBody::AddJob(DWORD id) {
    // A job is listed at most once, so one RemoveJob in kMayDrop clears it.
    if (std::find(jobs_.begin(), jobs_.end(), id) == jobs_.end())
        jobs_.push_back(id);
}

void GTTFontFileBody::RemoveJob(DWORD id) { std::erase(jobs_, id); }

// --- Stores ---

void GTTFontFileBody::StoreTable(uint32_t table, GByteBlock* block) {
    // The call owns the block and deletes it when no cache can be made.
    if (!tableCache_)
        tableCache_.reset(new (std::nothrow) GTTTableCache);
    if (!tableCache_) {
        delete block;
        return;
    }
    const uint32_t before = tableCache_->StoreCount();
    tableCache_->Store(table, block);
    // The generation rises only when the cache's store count changed.
    if (tableCache_->StoreCount() != before)
        ++generation_;
}

// The call owns both blocks and deletes them when no cache or node can be made. The glyph is cut
// to a WORD, so callers keep it at or below 0xFFFF.
void GTTFontFileBody::StoreNode(uint32_t glyph, GByteBlock* first, GByteBlock* second) {
    if (!glyphCache_)
        glyphCache_.reset(new (std::nothrow) GGlyphCache);
    auto* node = glyphCache_ ? new (std::nothrow) GGlyphCacheNode(first, second) : nullptr;
    if (!node) {
        delete first;
        delete second;
        return;
    }
    glyphCache_->Insert(WORD(glyph), node);
    ++generation_;
}

// --- Tables ---

BOOL GTTFontFileBody::HasRequiredTables() {
    for (uint32_t table : kRequired) {
        // A table missing from the font, or held as an empty block, has length 0 and fails the
        // check.
        if (TableLength(table) == 0)
            return 0;
    }
    return 1;
}

uint32_t GTTFontFileBody::TableLength(uint32_t table) {
    // A held table's stored length wins over the font's, including 0 for a table held as absent.
    if (tableCache_ && tableCache_->IsHeld(table))
        return tableCache_->HeldLength(table);
    return TableLengthOf(table);
}

uint32_t GTTFontFileBody::ReadTable(uint32_t table, uint32_t offset, BOOL cache, BYTE* buffer,
                                    uint32_t count) {
    // A null buffer is allowed only when nothing is asked, and then the answer is 0.
    if (table >= tttable::kCount || (count && !buffer))
        return 0;
    // Summed in 64 bits: offset 0xFFFFFFF0 with count 0x20 would wrap to 0x10 in 32 bits and pass
    // the length checks.
    const uint64_t end = uint64_t(offset) + count;
    // A held table that is shorter than the range falls through and is read from the font.
    if (tableCache_ && tableCache_->IsHeld(table) && tableCache_->HeldLength(table) >= end) {
        if (count)
            std::memcpy(buffer, tableCache_->HeldData(table) + offset, count);
        return count;
    }
    if (cache && IsCachingOn()) {
        const uint32_t length = TableLengthOf(table);
        if (length == 0) {
            // Absence is remembered as an empty block, so later lengths and reads answer from the
            // cache.
            if (!tableCache_ || !tableCache_->IsHeld(table))
                StoreTable(table, EmptyBlock());
            return 0;
        }
        // A table of 100 bytes asked for 8 bytes at offset 96 ends at 104 and answers 0.
        if (end > length)
            return 0;
        if (length < kCacheLimit) {
            GByteBlock* whole = nullptr;
            const uint32_t got = ReadWholeTable(table, whole);
            // The whole read must give exactly the table's length, or nothing is copied or stored.
            if (got != length || !whole) {
                delete whole;
                return 0;
            }
            if (count)
                std::memcpy(buffer, whole->GetData() + offset, count);
            // After the range is copied out, the block belongs to the cache.
            StoreTable(table, whole);
            return count;
        }
    }
    // Without caching, or for a table of kCacheLimit bytes or more, only the asked range is read,
    // each time it is asked.
    return ReadTablePart(table, offset, buffer, count);
}

uint32_t GTTFontFileBody::TableBlock(uint32_t table, BOOL cache, GByteBlock*& block) {
    // On every answer of 0 the block is null. The block handed out is the caller's to delete, as
    // CharToGlyph does.
    block = nullptr;
    if (table >= tttable::kCount)
        return 0;
    if (tableCache_ && tableCache_->IsHeld(table)) {
        const uint32_t length = tableCache_->HeldLength(table);
        if (length)
            block = tableCache_->Fetch(table);
        // A table held as absent gives no block and 0.
        return block ? length : 0;
    }
    const bool caching = cache && IsCachingOn();
    const uint32_t length = TableLengthOf(table);
    if (length == 0) {
        if (caching)
            StoreTable(table, EmptyBlock());
        return 0;
    }
    GByteBlock* whole = nullptr;
    if (ReadWholeTable(table, whole) != length || !whole) {
        delete whole;
        return 0;
    }
    // The stored block now belongs to the cache, so the caller's block is fetched back from it.
    // Without caching, or for a large table, the block just read is handed over as it is.
    if (caching && length < kCacheLimit) {
        StoreTable(table, whole);
        block = tableCache_ ? tableCache_->Fetch(table) : nullptr;
        return block ? length : 0;
    }
    block = whole;
    return length;
}

bool GTTFontFileBody::ReadU16(uint32_t table, uint32_t offset, uint32_t& value) {
    BYTE bytes[2];
    if (ReadTable(table, offset, TRUE, bytes, 2) != 2)
        return false;
    // Big-endian, as TrueType stores it: bytes 0x01 0x02 give 258.
    value = uint32_t(bytes[0]) << 8 | bytes[1];
    return true;
}

int GTTFontFileBody::FontBox(SHORT box[4]) {
    BYTE bytes[8];
    // Four big-endian signed values from offset 36 of head, the font's bounding box. The answer is
    // the 8 bytes read, or 0.
    if (ReadTable(tttable::kHead, 36, TRUE, bytes, 8) != 8)
        return 0;
    for (int i = 0; i < 4; ++i)
        box[i] = SHORT(uint16_t(bytes[2 * size_t(i)] << 8 | bytes[2 * size_t(i) + 1]));
    return 8;
}

BOOL GTTFontFileBody::GlyphCount(WORD& count) {
    // Read once and remembered. The generation rises because the value becomes part of the saved
    // state.
    if (!maxpRead_) {
        uint32_t value = 0;
        if (!ReadU16(tttable::kMaxp, 4, value))
            return 0;
        glyphCount_ = WORD(value);
        maxpRead_ = 1;
        ++generation_;
    }
    count = glyphCount_;
    return 1;
}

BOOL GTTFontFileBody::OS2Value(SHORT& value) {
    // Offset 70 of the OS/2 table, read once and remembered like the glyph count.
    if (!os2Read_) {
        uint32_t read = 0;
        if (!ReadU16(tttable::kOS2, 70, read))
            return 0;
        os2Value_ = SHORT(uint16_t(read));
        os2Read_ = 1;
        ++generation_;
    }
    value = os2Value_;
    return 1;
}

BOOL GTTFontFileBody::Metrics(uint32_t glyph, bool vertical, SHORT& advance, SHORT& sideBearing) {
    ULONG& read = vertical ? vheaRead_ : hheaRead_;
    WORD& count = vertical ? vMetricCount_ : hMetricCount_;
    const uint32_t header = vertical ? tttable::kVhea : tttable::kHhea;
    const uint32_t table = vertical ? tttable::kVmtx : tttable::kHmtx;
    // The count of long metrics, at offset 34 of hhea or vhea, is read once per direction, even
    // when it is 0.
    if (!read) {
        uint32_t value = 0;
        if (!ReadU16(header, 34, value))
            return 0;
        count = WORD(value);
        read = 1;
        ++generation_;
    }
    // Without a single long metric there is no advance to take.
    if (count == 0)
        return 0;
    const uint64_t n = count;
    // Glyphs past the long metrics reuse the last advance and have only a 2-byte bearing each.
    // With count 3, glyph 5 takes its advance at 8 and its bearing at 12 + 2*(5-3) = 16.
    const uint64_t advanceAt = glyph < n ? 4 * uint64_t(glyph) : 4 * n - 4;
    const uint64_t bearingAt = glyph < n ? 4 * uint64_t(glyph) + 2 : 2 * (uint64_t(glyph) + n);
    uint32_t a = 0, b = 0;
    // The bearing offset is never below the advance offset, so bounding it alone keeps both reads
    // within 32 bits.
    if (bearingAt > UINT32_MAX || !ReadU16(table, uint32_t(advanceAt), a) ||
        !ReadU16(table, uint32_t(bearingAt), b))
        return 0;
    advance = SHORT(uint16_t(a));
    sideBearing = SHORT(uint16_t(b));
    return 1;
}

BOOL GTTFontFileBody::HorizontalMetrics(uint32_t glyph, SHORT& advance, SHORT& sideBearing) {
    return Metrics(glyph, false, advance, sideBearing);
}

BOOL GTTFontFileBody::VerticalMetrics(uint32_t glyph, SHORT& advance, SHORT& sideBearing) {
    return Metrics(glyph, true, advance, sideBearing);
}

// --- Glyphs ---

bool GTTFontFileBody::LocaFormat(uint32_t& format) {
    // Only 0 (short) and 1 (long), from offset 50 of head, are accepted. Other values are not
    // remembered, so each call reads the value again.
    if (locaFormat_ == 0xFF) {
        uint32_t value = 0;
        if (!ReadU16(tttable::kHead, 50, value) || value > 1)
            return false;
        locaFormat_ = BYTE(value);
        ++generation_;
    }
    format = locaFormat_;
    return true;
}

bool GTTFontFileBody::LocaRange(uint32_t glyph, uint32_t& first, uint32_t& second) {
    WORD count = 0;
    uint32_t format = 0;
    // Loca holds one entry more than there are glyphs, so entries glyph and glyph+1 exist for any
    // glyph below the count.
    if (!GlyphCount(count) || glyph >= count || !LocaFormat(format))
        return false;
    BYTE bytes[8];
    if (format == 0) {
        // Short entries hold half the offset. For glyph 3, bytes 6 to 9 holding 0x0010 and 0x0018
        // give 32 and 48, a glyph of 16 bytes.
        if (ReadTable(tttable::kLoca, 2 * glyph, TRUE, bytes, 4) != 4)
            return false;
        first = 2 * (uint32_t(bytes[0]) << 8 | bytes[1]);
        second = 2 * (uint32_t(bytes[2]) << 8 | bytes[3]);
    } else {
        // Long entries are 4 bytes each, so glyph 3 reads bytes 12 to 19.
        if (ReadTable(tttable::kLoca, 4 * glyph, TRUE, bytes, 8) != 8)
            return false;
        first = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
                bytes[3];
        second = uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 |
                 bytes[7];
    }
    return true;
}

BOOL GTTFontFileBody::GlyphOffset(uint32_t glyph, uint32_t& offset) {
    uint32_t second = 0;
    return LocaRange(glyph, offset, second) ? 1 : 0;
}

GByteBlock* GTTFontFileBody::GlyphData(uint32_t glyph, BOOL cache) {
    // The glyph cache is keyed by 16-bit numbers.
    if (glyph > 0xFFFF)
        return nullptr;
    if (glyphCache_) {
        if (const GGlyphCacheNode* node = glyphCache_->Find(WORD(glyph)); node && node->HasFirst())
            return node->FirstLength() ? node->FirstBlock() : EmptyBlock();
    }
    uint32_t first = 0, second = 0;
    if (!LocaRange(glyph, first, second))
        return nullptr;
    // An end at or before the start gives an empty glyph, with no data read.
    const uint32_t length = second > first ? second - first : 0;
    if (length && uint64_t(first) + length > TableLength(tttable::kGlyf))
        return nullptr; // "loca" points past "glyf"
    GByteBlock* block = nullptr;
    if (length == 0) {
        block = EmptyBlock();
    } else {
        BYTE* data = new (std::nothrow) BYTE[length];
        if (!data)
            return nullptr;
        if (ReadTable(tttable::kGlyf, first, cache, data, length) != length) {
            delete[] data;
            return nullptr;
        }
        block = new (std::nothrow) GByteBlock(data, length, TRUE);
        if (!block) {
            delete[] data;
            return nullptr;
        }
    }
    // Without caching, the block just read goes to the caller.
    if (!cache || !block)
        return block;
    // StoreNode now owns the block, so the answer is fetched back from the node. When nothing
    // could be stored, the answer is null.
    StoreNode(glyph, block, nullptr);
    const GGlyphCacheNode* node = glyphCache_ ? glyphCache_->Find(WORD(glyph)) : nullptr;
    if (!node)
        return nullptr;
    return node->FirstLength() ? node->FirstBlock() : EmptyBlock();
}

uint32_t GTTFontFileBody::ComponentDepthLimit() {
    if (depthLimit_ == 0) {
        uint32_t declared = 0;
        // Offset 30 of maxp, the font's declared component depth. When it is 0 or cannot be read,
        // kMaxComponentDepth stands in, and the limit never exceeds it.
        if (!ReadU16(tttable::kMaxp, 30, declared) || declared == 0)
            declared = kMaxComponentDepth;
        depthLimit_ = std::min(declared, kMaxComponentDepth);
    }
    return depthLimit_;
}

BOOL GTTFontFileBody::LoadGlyphAt(uint32_t glyph, uint32_t depth, ComponentWalk& walk,
                                  uint32_t& nesting) {
    nesting = 0;
    // A composite found whole before needs no second walk: what its nesting allows at this
    // depth is what a walk would find. Without this a font that names one component many
    // times on each level would be walked for ever.
    if (const auto known = walk.nesting.find(glyph); known != walk.nesting.end()) {
        nesting = known->second;
        return depth + nesting <= walk.limit ? 1 : 0;
    }
    // A glyph held already is looked at where it lies; only a new one is read and stored.
    truetype::Bytes bytes;
    std::unique_ptr<GByteBlock> data;
    // A held glyph is viewed in place, with no copy.
    const GGlyphCacheNode* node =
        glyphCache_ && glyph <= 0xFFFF ? glyphCache_->Find(WORD(glyph)) : nullptr;
    if (node && node->HasFirst()) {
        bytes = truetype::Bytes(node->FirstData(), node->FirstLength());
    } else {
        // GlyphData with caching stores the new glyph; the block it answers is deleted when data
        // goes.
        data.reset(GlyphData(glyph, TRUE));
        if (!data)
            return 0;
        bytes = View(data.get());
    }
    int32_t contours = 0;
    // Data too short for a contour count (an empty glyph) or a non-negative count is a simple
    // glyph: a leaf at nesting 0.
    if (!bytes.S16(0, contours) || contours >= 0)
        return 1;
    // A composite nested deeper than the font allows, or one that names a glyph of its own
    // chain, would never end.
    if (depth >= walk.limit)
        return 0;
    // chain[0..depth] is the path from the top glyph to this one. depth stays below walk.limit,
    // which never exceeds kMaxComponentDepth.
    walk.chain[depth] = glyph;
    uint32_t deepest = 0;
    // Components start after the 2-byte contour count and the 8-byte box.
    uint64_t at = 10;
    for (bool more = true; more;) {
        truetype::Component component;
        uint32_t below = 0;
        // ReadComponent moves at past each component. A bad component, a cycle or a failed child
        // ends the whole walk with 0.
        if (!truetype::ReadComponent(bytes, at, component) ||
            std::find(walk.chain, walk.chain + depth + 1, component.glyph) !=
                walk.chain + depth + 1 ||
            !LoadGlyphAt(component.glyph, depth + 1, walk, below))
            return 0;
        deepest = std::max(deepest, below);
        more = component.more;
    }
    // A composite of simple glyphs nests 1; a composite that holds that composite nests 2.
    nesting = deepest + 1;
    walk.nesting.emplace(glyph, nesting);
    return 1;
}

BOOL GTTFontFileBody::LoadGlyph(GGlyphDescription& description) {
    // The memo of nestings lives only for this one walk.
    ComponentWalk walk;
    walk.limit = ComponentDepthLimit();
    uint32_t nesting = 0;
    if (!LoadGlyphAt(description.glyph, 0, walk, nesting))
        return 0;
    const int kind = description.codeKind;
    // Metrics are read only for glyph-index codes and for code kinds from kWide up to 23.
    // metricsRead records whether they were read, and a glyph without them still answers 1.
    if (kind == codekind::kGlyphIndex || (kind >= codekind::kWide && kind <= 23)) {
        description.metricsRead =
            HorizontalMetrics(description.glyph, description.advance, description.sideBearing);
    }
    return 1;
}

uint32_t GTTFontFileBody::GlyphImage(uint32_t glyph, const GGlyphDescription& description,
                                     GByteBlock*& block) {
    block = nullptr;
    if (glyph > 0xFFFF)
        return 0;
    if (glyphCache_) {
        const GGlyphCacheNode* node = glyphCache_->Find(WORD(glyph));
        if (node && node->HasSecond()) {
            block = node->SecondBlock();
            return node->SecondLength();
        }
    }
    // Only a made image is stored. An answer of 0 stores nothing, so the next call tries to make
    // the image again.
    const uint32_t made = MakeGlyphImage(glyph, description, block);
    if (made && block) {
        GByteBlock* copy =
            new (std::nothrow) GByteBlock(block->GetData(), block->GetLength(), FALSE);
        if (copy)
            StoreNode(glyph, nullptr, copy); // the node copies a borrowed block
    }
    return made;
}

BOOL GTTFontFileBody::CachedGlyph(uint32_t glyph, GByteBlock*& block) {
    block = nullptr;
    const GGlyphCacheNode* node =
        glyphCache_ && glyph <= 0xFFFF ? glyphCache_->Find(WORD(glyph)) : nullptr;
    if (!node || !node->HasFirst())
        return 0;
    // Looks only in the cache and never reads the font; an empty first part gives a new empty
    // block.
    block = node->FirstLength() ? node->FirstBlock() : EmptyBlock();
    return block ? 1 : 0;
}

BOOL GTTFontFileBody::CachedGlyphImage(uint32_t glyph, GByteBlock*& block) {
    block = nullptr;
    const GGlyphCacheNode* node =
        glyphCache_ && glyph <= 0xFFFF ? glyphCache_->Find(WORD(glyph)) : nullptr;
    if (!node || !node->HasSecond())
        return 0;
    block = node->SecondBlock();
    return block ? 1 : 0;
}

void GTTFontFileBody::StoreGlyph(uint32_t glyph, GByteBlock* first, GByteBlock* second) {
    // The call owns both blocks, so a number past the cache's key range deletes them.
    if (glyph > 0xFFFF) {
        delete first;
        delete second;
        return;
    }
    StoreNode(glyph, first, second);
}

void GTTFontFileBody::Preload(GGlyphDescription& description) {
    // Runs once per body, until DropCached clears the flag.
    if (preloaded_)
        return;
    for (uint32_t table : kPreloaded) {
        // Held tables are skipped and absent ones are stored as empty. A failed read is dropped
        // and is not tried again by Preload, since the flag is set below either way.
        if (tableCache_ && tableCache_->IsHeld(table))
            continue;
        const uint32_t length = TableLengthOf(table);
        if (length == 0) {
            StoreTable(table, EmptyBlock());
            continue;
        }
        GByteBlock* whole = nullptr;
        if (ReadWholeTable(table, whole) == length && whole)
            StoreTable(table, whole);
        else
            delete whole;
    }
    // Copies are loaded, so the caller's description keeps its glyph.
    GGlyphDescription first = description;
    first.glyph = 0;
    LoadGlyph(first);
    if (description.codeKind == codekind::kShiftJis) {
        GGlyphDescription yen = description;
        // Under Shift-JIS, the glyph that code 0xA5 maps to is loaded as well.
        yen.glyph = CharToGlyph(FALSE, 0xA5, codekind::kShiftJis);
        LoadGlyph(yen);
    }
    preloaded_ = 1;
}

// --- Characters ---

uint32_t GTTFontFileBody::AdjustCode(uint32_t code, int codeKind, uint32_t platform,
                                     uint32_t encoding) {
    GCharConverter* converter = nullptr;
    auto toWide = [&](uint32_t c) {
        // The converter is fetched at most once per call, and only when a code is converted.
        converter = converter ? converter : GetUnicodeConverter();
        return converter ? converter->ToWide(c, codeKind) : c;
    };
    // Platform 3, encoding 0 is the Windows symbol cmap. Offsets 64 and 66 of OS/2 give its first
    // and last character index, and each stays 0 when it cannot be read.
    if (platform == 3 && encoding == 0) {
        uint32_t first = 0, last = 0;
        ReadU16(tttable::kOS2, 64, first);
        ReadU16(tttable::kOS2, 66, last);
        const uint32_t f = first & 0xF000;
        if (f != 0) {
            if (codeKind == codekind::kWide || codeKind == codekind::kSymbol)
                return code;
            if (f != 0xF000)
                return toWide(code);
            // Symbol fonts map in the 0xF000 block: code 0x41 becomes 0xF041, and 0x141 is left as
            // it is.
            return code < 256 ? (code | 0xF000) : code;
        }
        if (last < 256 || codeKind == codekind::kWide)
            return code;
        return toWide(code);
    }
    // For other cmaps only wide codes are converted, into the encoding's code kind. An unknown
    // encoding, or no converter, leaves the code unchanged.
    if (codeKind != codekind::kWide)
        return code;
    const int kind = KindOfEncoding(encoding);
    if (kind == 0)
        return code;
    converter = GetUnicodeConverter();
    return converter ? converter->FromWide(code, kind) : code;
}

uint32_t GTTFontFileBody::CharToGlyph(BOOL vertical, uint32_t code, int codeKind) {
    // A glyph-index code is already the glyph number.
    if (codeKind == codekind::kGlyphIndex) {
        WORD count = 0;
        GlyphCount(count);
        return code;
    }
    GByteBlock* os2 = nullptr;
    TableBlock(tttable::kOS2, TRUE, os2);
    delete os2;
    GByteBlock* cmapBlock = nullptr;
    TableBlock(tttable::kCmap, TRUE, cmapBlock);
    std::unique_ptr<GByteBlock> cmap(cmapBlock);
    truetype::CmapSubtable subtable;
    // With no cmap, or no subtable for the kind, the answer is glyph 0.
    if (!cmap || !truetype::FindCmapSubtable(View(cmap.get()), codeKind, subtable))
        return 0;
    const uint32_t adjusted = AdjustCode(code, codeKind, subtable.platform, subtable.encoding);
    uint32_t glyph = truetype::CmapGlyph(View(cmap.get()), subtable, adjusted);
    // For vertical writing a mort substitution wins; GSUB is used only when there is no mort
    // block.
    if (!vertical)
        return glyph;
    GByteBlock* mortBlock = nullptr;
    if (TableBlock(tttable::kMort, TRUE, mortBlock) && mortBlock) {
        std::unique_ptr<GByteBlock> mort(mortBlock);
        return truetype::MortVertical(View(mort.get()), glyph);
    }
    GByteBlock* gsubBlock = nullptr;
    if (TableBlock(tttable::kGsub, TRUE, gsubBlock) && gsubBlock) {
        std::unique_ptr<GByteBlock> gsub(gsubBlock);
        glyph = truetype::GsubVertical(View(gsub.get()), glyph);
    }
    return glyph;
}

// --- GTTFontFile ------------------------------------------------------------------------------

GTTFontFile::GTTFontFile(GTTFontPool* pool, GTTFontFileBody* body) : body_(body), pool_(pool) {
    // Each handle counts as one user, raised under the body's lock.
    if (body_) {
        body_->Lock();
        body_->SetUseCount(SHORT(body_->UseCount() + 1));
        body_->Unlock();
    }
}

GTTFontFile::~GTTFontFile() { Release(); }

void GTTFontFile::Release() {
    GTTFontFileBody* body = body_;
    // body_ is cleared first, so a second Release (Restore, then the destructor) does nothing.
    body_ = nullptr;
    if (!body)
        return;
    // The pool takes its lock before the body's: the body is not locked here.
    if (pool_) {
        pool_->ReleaseBody(body);
        return;
    }
    // With no pool the handle counts down itself and deletes the body once the count reaches 0 or
    // goes below it.
    body->Lock();
    body->SetUseCount(SHORT(body->UseCount() - 1));
    const bool last = body->UseCount() <= 0;
    body->Unlock();
    if (last)
        delete body;
}

void GTTFontFile::Save(MFieldWriter out) const {
    // Only the id and generation are written; the pool saves the body itself. A handle with no
    // body writes only the base and the version.
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
    if (body_)
        out.PutULong(body_->FontId()).PutULong(body_->Generation());
}

void GTTFontFile::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    ULONG id = 0, generation = 0;
    if (!in.GetULong(id) || !in.GetULong(generation))
        return;
    // Any current body is let go before the lookup, even when no body is found.
    Release();
    pool_ = GTTFontPool::Instance();
    // FindBody raises the count for this handle, as the constructor would. With no pool, no body
    // or an older one, the handle is left without a body, and its forwarders answer failure.
    body_ = pool_ ? pool_->FindBody(id, generation) : nullptr;
}

namespace {
// The body locked for the length of one handle operation.
class BodyLock {
public:
    explicit BodyLock(GTTFontFileBody* body) : body_(body) {
        if (body_)
            body_->Lock();
    }
    ~BodyLock() {
        if (body_)
            body_->Unlock();
    }
    BodyLock(const BodyLock&) = delete;
    BodyLock& operator=(const BodyLock&) = delete;

private:
    GTTFontFileBody* body_;
};
} // namespace

// A handle with no body answers the failure value; otherwise the body stays locked for the one
// forwarded call.
#define TT_FORWARD(failure, call)                                                                  \
    if (!body_)                                                                                    \
        return failure;                                                                            \
    BodyLock held(body_);                                                                          \
    return body_->call

BOOL GTTFontFile::HasRequiredTables() { TT_FORWARD(0, HasRequiredTables()); }
uint32_t GTTFontFile::ReadTable(uint32_t table, uint32_t offset, BOOL cache, BYTE* buffer,
                                uint32_t count) {
    TT_FORWARD(0, ReadTable(table, offset, cache, buffer, count));
}
uint32_t GTTFontFile::TableBlock(uint32_t table, BOOL cache, GByteBlock*& block) {
    // Cleared first, so a handle without a body answers a null block.
    block = nullptr;
    TT_FORWARD(0, TableBlock(table, cache, block));
}
uint32_t GTTFontFile::TableLength(uint32_t table) { TT_FORWARD(0, TableLength(table)); }
int GTTFontFile::FontBox(SHORT box[4]) { TT_FORWARD(0, FontBox(box)); }
BOOL GTTFontFile::GlyphCount(WORD& count) { TT_FORWARD(0, GlyphCount(count)); }
BOOL GTTFontFile::OS2Value(SHORT& value) { TT_FORWARD(0, OS2Value(value)); }
BOOL GTTFontFile::HorizontalMetrics(uint32_t glyph, SHORT& advance, SHORT& sideBearing) {
    TT_FORWARD(0, HorizontalMetrics(glyph, advance, sideBearing));
}
BOOL GTTFontFile::VerticalMetrics(uint32_t glyph, SHORT& advance, SHORT& sideBearing) {
    TT_FORWARD(0, VerticalMetrics(glyph, advance, sideBearing));
}
GByteBlock* GTTFontFile::GlyphData(uint32_t glyph, BOOL cache) {
    TT_FORWARD(nullptr, GlyphData(glyph, cache));
}
BOOL GTTFontFile::GlyphOffset(uint32_t glyph, uint32_t& offset) {
    TT_FORWARD(0, GlyphOffset(glyph, offset));
}
uint32_t GTTFontFile::CharToGlyph(BOOL vertical, uint32_t code, int codeKind) {
    TT_FORWARD(0, CharToGlyph(vertical, code, codeKind));
}
BOOL GTTFontFile::LoadGlyph(GGlyphDescription& description) {
    TT_FORWARD(0, LoadGlyph(description));
}
uint32_t GTTFontFile::GlyphImage(uint32_t glyph, const GGlyphDescription& description,
                                 GByteBlock*& block) {
    block = nullptr;
    TT_FORWARD(0, GlyphImage(glyph, description, block));
}
BOOL GTTFontFile::CachedGlyph(uint32_t glyph, GByteBlock*& block) {
    block = nullptr;
    TT_FORWARD(0, CachedGlyph(glyph, block));
}
BOOL GTTFontFile::CachedGlyphImage(uint32_t glyph, GByteBlock*& block) {
    block = nullptr;
    TT_FORWARD(0, CachedGlyphImage(glyph, block));
}
void GTTFontFile::StoreGlyph(uint32_t glyph, GByteBlock* first, GByteBlock* second) {
    // The blocks are always taken over: without a body they are deleted here.
    if (!body_) {
        delete first;
        delete second;
        return;
    }
    BodyLock held(body_);
    body_->StoreGlyph(glyph, first, second);
}
void GTTFontFile::Preload(GGlyphDescription& description) {
    if (!body_)
        return;
    BodyLock held(body_);
    body_->Preload(description);
}

#undef TT_FORWARD

// Lists the owner as a user and then enters the body into the pool, so the owner's save
// (OwnerFilter asks HasUser) finds it.
void GTTFontFile::AddOwner(DWORD ownerId) {
    if (!body_)
        return;
    {
        BodyLock held(body_);
        body_->AddUser(ownerId);
    }
    // The body's lock is left before the pool's is taken.
    if (pool_)
        pool_->AddBody(body_);
}
