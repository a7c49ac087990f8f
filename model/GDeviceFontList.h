// The fonts of one storage location of the printer: the descriptions of its resident and
// installed fonts in order, a revision word from the font data file, and two look-up lists
// that map a font code (a 16-bit short key or a 32-bit long key) to the text the output
// driver sends for it. The list's key is the location key; all lists of a printer sit in
// its GDeviceFontListComposite.
//
// Stored form after the object base's part: version word 3, the entry count, each entry as
// an object graph, the word (32-bit), then the short-key and the long-key list as object
// graphs (a missing list as the nil object). A restore reads whatever its stored version
// has: version 1 ends after the entries (word 0, no lists), version 2 after the word (no
// lists); a version word 0 ends the read and leaves the list as it was.
#pragma once

#include "fonts/description/GDeviceFontDescription.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

// Answers non-zero when entry is the one sought, given the caller's datum.
typedef int (*GFontEntryPredicate)(const GDeviceFontDescription& entry, void* datum);

class GDeviceFontList : public MPersistentObject {
    M_CLASS(GDeviceFontList, MPersistentObject, 856, Data);
    M_STORED_FORM(GDeviceFontList);

public:
    static constexpr uint32_t kVersion = 3;

    // No entries, word 0, no look-up lists.
    explicit GDeviceFontList(uint32_t key = 0);
    // Key and serial number, then as Assign.
    GDeviceFontList(const GDeviceFontList& other);
    GDeviceFontList& operator=(const GDeviceFontList& other);

    // Deletes both look-up lists and every entry.
    ~GDeviceFontList() override;
    // The same class, equal keys, look-up lists both missing or the same, and as many
    // entries, pairwise the same. The word takes no part.
    bool IsSameContents(const MPersistentObject* other) const override;

    // The first entry for which predicate answers non-zero goes to *out, and the answer is
    // true; false, and null in *out, when there is none.
    virtual bool FindEntry(GFontEntryPredicate predicate, void* datum,
                           const GDeviceFontDescription** out) const;

    // Appends a copy.
    void AddEntry(const GDeviceFontDescription& description);
    // Appends the description itself, its texts and codes taken rather than copied: a list
    // read from a font file makes each only once.
    void AddEntry(GDeviceFontDescription&& description);
    // Room for n more entries, taken at once: a reader that knows how many fonts it will add
    // makes one allocation for all of them.
    void ReserveEntries(uint32_t n);
    // Copies entry index (key and serial number too) into out: true; false, with out as it
    // was, when index is not below the count.
    bool GetEntry(uint32_t index, GDeviceFontDescription& out) const;
    uint32_t GetEntryCount() const { return uint32_t(entries_.size()); }
    // No entries, word 0, no look-up lists.
    void Clear();
    DWORD GetWord() const { return word_; }
    void SetWord(DWORD word) { word_ = word; }
    // Each deletes the list held before and takes list (null allowed): keys GPersistableULong
    // numbers, values GStringAttribute texts.
    void SetShortKeyList(MAssociationList* list);
    void SetLongKeyList(MAssociationList* list);
    // The text held under code, or null when there is no such list, association or text.
    // The text stays the list's.
    const char* LookupShortKey(WORD code) const;
    const char* LookupLongKey(DWORD code) const;
    // Copies of the other's look-up lists (which share its associations), copies of its
    // entries in order, and its word; key and serial number stay.
    void Assign(const GDeviceFontList& other);

private:
    // The least number of entries a block has room for.
    static constexpr uint32_t kMinimumBlock = 16;
    // Raw room for descriptions, which the list builds in place and destroys itself.
    struct Block {
        GDeviceFontDescription* room;
        uint32_t capacity;
    };

    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    // The place of the next entry, in the last block or in a new one of at least `wanted`.
    GDeviceFontDescription* NextRoom(uint32_t wanted);
    // Builds an entry in the next place with make (which constructs it there) and appends it.
    template <typename Make>
    GDeviceFontDescription& Emplace(Make&& make);
    // Destroys every entry and frees every block.
    void FreeEntries();

    // The entries in order. They live in blocks of room, many to an allocation, rather than
    // one allocation each: a printer's lists hold up to a hundred thousand fonts, and a list
    // is read and freed each time a printer object loads its fonts. Entries keep their
    // addresses while the list grows (a restore refers to the objects it has read until it
    // ends), since a block never moves.
    std::vector<GDeviceFontDescription*> entries_;
    std::vector<Block> blocks_;
    // Entries built in the last block.
    uint32_t lastUsed_ = 0;
    DWORD word_ = 0;
    // A restore keeps whatever object the stream holds in a list's place, so that a save
    // gives the same bytes back; a look-up answers only from an association list.
    std::unique_ptr<MPersistentObject> shortKeys_;
    std::unique_ptr<MPersistentObject> longKeys_;
};
