// The glyphs a TrueType font body has read, by 16-bit glyph index: 256 pages of 256 entries,
// a page made on first use; glyph g sits at page g >> 8, entry g & 0xFF. Each entry is a node
// with two parts: the glyph's outline bytes (first) and a second kind of glyph data that the
// output side makes (second).
//
// Stored forms after the object base's part:
// - GGlyphCacheNode: version word 1, the first length and its bytes, the second length and
//   its bytes (a length of 0 stores no bytes and leaves the part empty).
// - GGlyphCache: version word 1, the page count (16-bit, 256), the entries per page (16-bit,
//   256), the store counter (32-bit), then per page a made flag (32-bit) and, for a made
//   page, per entry a present flag (32-bit) and, when 1, the node as an object. A restore
//   refuses any other page or entry count.
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GByteBlock;

class GGlyphCacheNode : public MPersistentObject {
    M_CLASS(GGlyphCacheNode, MPersistentObject, 870, Data);
    M_STORED_FORM(GGlyphCacheNode);

public:
    static constexpr uint32_t kVersion = 1;

    GGlyphCacheNode() = default;
    // Each given block gives up its bytes and length to the node and is deleted; a null
    // block leaves its part empty.
    GGlyphCacheNode(GByteBlock* first, GByteBlock* second);
    // Only the object base: a copy starts empty.
    GGlyphCacheNode(const GGlyphCacheNode& other) : MPersistentObject(other) {}
    GGlyphCacheNode& operator=(const GGlyphCacheNode&) = delete;
    ~GGlyphCacheNode() override;

    // Same class, equal object base, equal first lengths and first bytes.
    bool IsSameContents(const MPersistentObject* other) const override;

    // Each part this node lacks and the other has moves here; then the other is deleted.
    virtual void Merge(GGlyphCacheNode* other);
    // A new view block on the part (the caller deletes it), or null when it is empty.
    virtual GByteBlock* FirstBlock() const;
    virtual uint32_t FirstLength() const { return firstLength_; }
    virtual GByteBlock* SecondBlock() const;
    virtual uint32_t SecondLength() const { return secondLength_; }

    const BYTE* FirstData() const { return first_; }
    const BYTE* SecondData() const { return second_; }
    bool HasFirst() const { return first_ != nullptr || firstHeld_; }
    bool HasSecond() const { return second_ != nullptr; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    BYTE* first_ = nullptr;
    ULONG firstLength_ = 0;
    BYTE* second_ = nullptr;
    ULONG secondLength_ = 0;
    // An empty glyph (equal "loca" entries) is held as a first part of length 0.
    bool firstHeld_ = false;
};

class GGlyphCache : public MPersistentObject {
    M_CLASS(GGlyphCache, MPersistentObject, 869, Data);
    M_STORED_FORM(GGlyphCache);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kPages = 256;
    static constexpr uint32_t kEntries = 256;

    GGlyphCache() = default;
    // Only the object base: a copy starts empty.
    GGlyphCache(const GGlyphCache& other) : MPersistentObject(other) {}
    GGlyphCache& operator=(const GGlyphCache&) = delete;
    ~GGlyphCache() override;

    // Same class, equal object base, and every page missing on both sides or made on both
    // with every entry equal.
    bool IsSameContents(const MPersistentObject* other) const override;

    // Each node of the other whose entry is empty here moves here (the other's is cleared).
    virtual void Merge(GGlyphCache& other);

    // Makes the page when missing; an empty entry takes the node, an occupied one merges it
    // into its node (which deletes it). The store counter grows by one either way.
    void Insert(WORD glyph, GGlyphCacheNode* node);
    GGlyphCacheNode* Find(WORD glyph) const;
    uint32_t StoreCount() const { return storeCount_; }
    // Pages made, and the bytes the cache holds (pages, nodes and their parts).
    uint32_t PageCount() const;
    uint64_t HeldBytes() const;

private:
    using Page = GGlyphCacheNode* [kEntries];
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    void Clear();
    Page* MakePage(uint32_t page);

    ULONG storeCount_ = 0;
    Page* pages_[kPages] = {};
};
