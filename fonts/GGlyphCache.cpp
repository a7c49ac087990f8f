/*
 * Keeps glyph nodes in 256 pages of 256 entries, each page allocated on first use, and owns every
 * node it holds, deleting them on Clear and on destruction. A node takes over the bytes of the
 * blocks it is built from and frees them itself. Merge on a node or on the cache moves parts or
 * nodes by pointer, so no glyph bytes are copied. Save writes a flag per page and per entry, and
 * Restore rebuilds the same layout from those flags.
 */
#include "fonts/GGlyphCache.h"

#include "fonts/FontCacheBytes.h"
#include "graphics/GByteBlock.h"
#include "kv/KvFactory.h"
#include "persist/SameClass.h"

#include <cstring>
#include <memory>
#include <new>

KV_REGISTER_CLASS(GGlyphCacheNode);
KV_REGISTER_CLASS(GGlyphCache);

namespace {

// A block's bytes, given up: false when a borrowed block's copy could not be made.
bool TakeBlock(GByteBlock* block, BYTE*& data, ULONG& length) {
    // The block is owned from here, so it is deleted on every return, including after its bytes
    // were handed out.
    std::unique_ptr<GByteBlock> given(block);
    data = nullptr;
    length = 0;
    // A null or zero-length block leaves the part empty and still counts as success.
    if (!given || !given->GetLength())
        return true;
    data = given->TakeData();
    // A null from TakeData reports failure and leaves data null and length 0.
    if (!data)
        return false;
    length = given->GetLength();
    return true;
}

} // namespace

// --- GGlyphCacheNode --------------------------------------------------------------------------

GGlyphCacheNode::GGlyphCacheNode(GByteBlock* first, GByteBlock* second) {
    // Set before TakeBlock deletes the block, so a given first block of length 0 still marks the
    // glyph as held.
    firstHeld_ = first != nullptr;
    TakeBlock(first, first_, firstLength_);
    TakeBlock(second, second_, secondLength_);
}

GGlyphCacheNode::~GGlyphCacheNode() {
    // Empty parts are null, and delete[] on null does nothing.
    delete[] first_;
    delete[] second_;
}

void GGlyphCacheNode::Save(MFieldWriter out) const {
    // Each part is its length then its bytes; with length 0 no bytes follow.
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutULong(firstLength_);
    out.PutChars(reinterpret_cast<const char*>(first_), firstLength_);
    out.PutULong(secondLength_);
    out.PutChars(reinterpret_cast<const char*>(second_), secondLength_);
}

void GGlyphCacheNode::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    // Reading into locals first means a failed or short read leaves the node's current parts
    // untouched.
    ULONG firstLength = 0, secondLength = 0;
    std::unique_ptr<BYTE[]> first, second;
    if (!in.GetULong(firstLength) || !ReadCachedBytes(in, firstLength, first) ||
        !in.GetULong(secondLength) || !ReadCachedBytes(in, secondLength, second)) {
        in.Fail();
        return;
    }
    // The old parts are freed only once both new parts were read in full.
    delete[] first_;
    delete[] second_;
    first_ = first.release();
    firstLength_ = firstLength;
    second_ = second.release();
    secondLength_ = secondLength;
    // A stored form cannot tell an empty outline from one never read, and a node may have been
    // saved holding only its image: an empty first part is read again from the font.
    firstHeld_ = firstLength != 0;
}

// Only the first part is compared; the second part and firstHeld_ do not matter. Equal pointers or
// a zero length skip memcmp.
bool GGlyphCacheNode::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GGlyphCacheNode* same = SameClass(*this, other);
    return same && MPersistentObject::IsSameContents(other) && same->firstLength_ == firstLength_ &&
           (firstLength_ == 0 || same->first_ == first_ ||
            std::memcmp(same->first_, first_, firstLength_) == 0);
}

// Takes ownership of other, which is deleted unless it is null or this node. A part already
// present here is kept, and the other's copy of it is freed along with other.
void GGlyphCacheNode::Merge(GGlyphCacheNode* other) {
    if (!other || other == this)
        return;
    if (!first_ && other->first_) {
        first_ = other->first_;
        firstLength_ = other->firstLength_;
        other->first_ = nullptr;
        other->firstLength_ = 0;
    }
    // OR-ed so that an empty glyph known by either node stays known after the merge.
    firstHeld_ = firstHeld_ || other->firstHeld_;
    if (!second_ && other->second_) {
        second_ = other->second_;
        secondLength_ = other->secondLength_;
        other->second_ = nullptr;
        other->secondLength_ = 0;
    }
    delete other;
}

GByteBlock* GGlyphCacheNode::FirstBlock() const {
    // The block refers to the node's bytes, so it must not be used after the node is deleted;
    // nothrow gives null when the block cannot be allocated.
    return first_ ? new (std::nothrow) GByteBlock(first_, firstLength_, FALSE) : nullptr;
}

GByteBlock* GGlyphCacheNode::SecondBlock() const {
    return second_ ? new (std::nothrow) GByteBlock(second_, secondLength_, FALSE) : nullptr;
}

// --- GGlyphCache ------------------------------------------------------------------------------

GGlyphCache::~GGlyphCache() { Clear(); }

void GGlyphCache::Clear() {
    // Each page pointer is reset, so a second Clear or a following Restore finds no pages;
    // storeCount_ is left as it was.
    for (Page*& page : pages_) {
        if (!page)
            continue;
        for (GGlyphCacheNode* node : *page)
            delete node;
        delete[] page;
        page = nullptr;
    }
}

GGlyphCache::Page* GGlyphCache::MakePage(uint32_t page) {
    if (!pages_[page]) {
        // One Page is an array of kEntries node pointers; the memset makes every entry null.
        // Allocation failure yields null, which every caller checks.
        pages_[page] = new (std::nothrow) Page[1];
        if (pages_[page])
            std::memset(pages_[page], 0, sizeof(Page));
    }
    return pages_[page];
}

void GGlyphCache::Save(MFieldWriter out) const {
    // The page and entry counts are stored so that Restore can refuse a stored form of another
    // shape.
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutUShort(WORD(kPages))
        .PutUShort(WORD(kEntries))
        .PutULong(storeCount_);
    for (const Page* page : pages_) {
        // A page never made costs one flag word; a made page adds one flag per entry, 256 in all.
        out.PutULong(page ? 1 : 0);
        if (!page)
            continue;
        for (const GGlyphCacheNode* node : *page) {
            out.PutULong(node ? 1 : 0);
            if (node)
                out.PutObject(node);
        }
    }
}

void GGlyphCache::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    WORD pages = 0, entries = 0;
    ULONG stores = 0;
    // A short header returns without Fail and without touching the cache.
    if (!in.GetUShort(pages) || !in.GetUShort(entries) || !in.GetULong(stores))
        return;
    if (pages != kPages || entries != kEntries) {
        in.Fail();
        return;
    }
    // Existing nodes are dropped before reading, so a read that stops partway leaves only the
    // entries read so far.
    Clear();
    storeCount_ = stores;
    for (uint32_t p = 0; p < kPages; ++p) {
        ULONG made = 0;
        if (!in.GetULong(made))
            return;
        if (!made)
            continue;
        for (uint32_t e = 0; e < kEntries; ++e) {
            ULONG present = 0;
            if (!in.GetULong(present))
                return;
            if (!present)
                continue;
            GGlyphCacheNode* node = nullptr;
            // The node comes back owned here, so on any failure it must be deleted before
            // returning.
            const bool whole = in.GetOwnedAs(node);
            if (!node || !whole) {
                delete node;
                in.Fail();
                return;
            }
            // A page is made only when an entry is present, so a page stored as made but with no
            // present entry stays unmade after the restore.
            Page* page = MakePage(p);
            if (!page) {
                delete node;
                in.Fail();
                return;
            }
            // After Clear the slot is null; any node already there is deleted rather than leaked.
            delete (*page)[e];
            (*page)[e] = node;
        }
    }
}

// A page made on one side and missing on the other counts as different even if every entry of the
// made page is empty; storeCount_ is not compared.
bool GGlyphCache::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GGlyphCache* same = SameClass(*this, other);
    if (!same || !MPersistentObject::IsSameContents(other))
        return false;
    for (uint32_t p = 0; p < kPages; ++p) {
        const Page* a = pages_[p];
        const Page* b = same->pages_[p];
        if (!a && !b)
            continue;
        if (!a || !b)
            return false;
        for (uint32_t e = 0; e < kEntries; ++e) {
            const GGlyphCacheNode* x = (*a)[e];
            const GGlyphCacheNode* y = (*b)[e];
            if (!x && !y)
                continue;
            if (!x || !y || !x->IsSameContents(y))
                return false;
        }
    }
    return true;
}

// Only pointers move: an entry occupied here keeps its node and the other's node stays in the
// other. storeCount_ does not change.
void GGlyphCache::Merge(GGlyphCache& other) {
    if (&other == this)
        return;
    for (uint32_t p = 0; p < kPages; ++p) {
        Page* theirs = other.pages_[p];
        if (!theirs)
            continue;
        for (uint32_t e = 0; e < kEntries; ++e) {
            if (!(*theirs)[e] || (pages_[p] && (*pages_[p])[e]))
                continue;
            Page* mine = MakePage(p);
            // A page that cannot be allocated ends the merge; the nodes not yet moved stay in the
            // other cache.
            if (!mine)
                return;
            (*mine)[e] = (*theirs)[e];
            (*theirs)[e] = nullptr;
        }
    }
}

// Takes ownership of node. Glyph 0x1234 goes to page 0x12 (18), entry 0x34 (52).
void GGlyphCache::Insert(WORD glyph, GGlyphCacheNode* node) {
    if (!node)
        return;
    Page* page = MakePage(glyph >> 8);
    if (!page) {
        // Without a page the node is deleted and the store counter is not raised.
        delete node;
        return;
    }
    GGlyphCacheNode*& entry = (*page)[glyph & 0xFF];
    if (entry)
        entry->Merge(node);
    else
        entry = node;
    // Counts successful Insert calls, not distinct glyphs: inserting the same glyph twice counts
    // 2.
    ++storeCount_;
}

GGlyphCacheNode* GGlyphCache::Find(WORD glyph) const {
    // The cache keeps ownership of the node returned; a missing page or entry answers null.
    const Page* page = pages_[glyph >> 8];
    return page ? (*page)[glyph & 0xFF] : nullptr;
}

uint32_t GGlyphCache::PageCount() const {
    uint32_t count = 0;
    for (const Page* page : pages_)
        count += page ? 1 : 0;
    return count;
}

// Counts sizeof(Page) per made page plus, per node, sizeof(GGlyphCacheNode) and both part lengths:
// one page with a node of 100 and 20 bytes gives sizeof(Page) + sizeof(GGlyphCacheNode) + 120.
uint64_t GGlyphCache::HeldBytes() const {
    uint64_t bytes = 0;
    for (const Page* page : pages_) {
        if (!page)
            continue;
        bytes += sizeof(Page);
        for (const GGlyphCacheNode* node : *page) {
            if (node)
                bytes += sizeof(GGlyphCacheNode) + node->FirstLength() + node->SecondLength();
        }
    }
    return bytes;
}
