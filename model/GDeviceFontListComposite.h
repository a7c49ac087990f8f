// The device font lists of every storage location of a printer, in the printer's settings
// under key 414. The page-description-language drivers find it there and read the lists'
// texts; the font pages merge newly read lists into it. It holds its lists in a composite
// of its own, offered to iterators as its children, so that the settings-tree stream walks
// them.
//
// Stored form after the object base's part: version word 1, then the held composite as an
// object graph. A restore of another version reads nothing more.
#pragma once

#include "model/GDeviceFontList.h"
#include "persist/MPersistentComposite.h"
#include "persist/MPersistentObject.h"

#include <cstdint>

class GDeviceFontListComposite : public MPersistentObject {
    M_CLASS(GDeviceFontListComposite, MPersistentObject, 873, Data);
    M_STORED_FORM(GDeviceFontListComposite);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 414, no lists.
    GDeviceFontListComposite();
    // The source's key and serial number, like every persistent object, so that a copied
    // settings tree still finds its fonts under 414; the lists are shared.
    GDeviceFontListComposite(const GDeviceFontListComposite& other);
    // Key and serial number, then the other's lists (shared) in place of these.
    GDeviceFontListComposite& operator=(const GDeviceFontListComposite& other);

    ~GDeviceFontListComposite() override;
    // The same class, equal keys and held composites that do not differ.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The held list of key, or null (also when the child of that key is no font list). A
    // search of the settings tree that passes this object looks among its lists too, as it
    // does among the children of any composite.
    GDeviceFontList* FindByKey(uint32_t key) override;
    // A new iterator over the lists; the caller deletes it.
    MChildIterator* NewChildIterator() override;
    // DeepCopy: a deep copy of a settings tree holds lists of its own.
    GDeviceFontListComposite* CloneTree() const override;

    // Takes the list (null is ignored).
    void AddFontList(GDeviceFontList* list);
    void AddFontList(std::unique_ptr<GDeviceFontList> list) { lists_.AddChild(std::move(list)); }
    void AddFontListFirst(GDeviceFontList* list);
    // Takes the list of key out and hands it to the caller (a copy while others still hold
    // it); null when there is none.
    MPersistentObject* RemoveByKey(uint32_t key);
    // Puts a deep copy of list in place of the list of key; list stays the caller's. False
    // when no list has the key.
    bool ReplaceByKey(uint32_t key, const GDeviceFontList* list);
    void RemoveAll();
    uint32_t GetCount() const;
    // Appends a deep copy of each of the other's lists, in order.
    void AddCopiesOf(const GDeviceFontListComposite& other);
    // For each of the other's lists in order: a deep copy replaces the list of the same key,
    // or goes first when there is none.
    void MergeFrom(const GDeviceFontListComposite& other);
    // A new composite with the key and deep copies of the lists; the caller owns it.
    GDeviceFontListComposite* DeepCopy() const;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    MPersistentComposite lists_;
};
