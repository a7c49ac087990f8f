/*
 * Wraps a child composite, lists_, that holds a printer's font lists and forwards adding,
 * removing, replacing, finding and iteration to it. The copy constructor copies lists_ with the
 * composite's own copy, whereas DeepCopy swaps those children for clones of each list. AddCopiesOf
 * and MergeFrom walk a snapshot of the other composite's lists taken by ListsOf, so the walk is
 * unaffected when that composite is this one. The stored form is the base part, the version and
 * lists_ as one object.
 */
#include "model/GDeviceFontListComposite.h"

#include "kv/KvFactory.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <vector>

KV_REGISTER_CLASS(GDeviceFontListComposite);

namespace {

// The lists of a composite, held for the time of a walk that may change that composite.
std::vector<GCountedPtr> ListsOf(const MPersistentComposite& lists) {
    std::vector<GCountedPtr> held;
    held.reserve(lists.ChildCount());
    for (uint32_t i = 0; i < lists.ChildCount(); ++i) {
        // Null children are skipped, so the snapshot can be shorter than ChildCount.
        if (MPersistentObject* list = lists.ChildAt(i))
            held.emplace_back(list);
    }
    return held;
}

} // namespace

// Every composite starts with the font-lists key rather than a caller's key.
GDeviceFontListComposite::GDeviceFontListComposite() : MPersistentObject(keys::kFontLists) {}

GDeviceFontListComposite::GDeviceFontListComposite(const GDeviceFontListComposite& other)
    : MPersistentObject(other), lists_(other.lists_) {}

GDeviceFontListComposite&
GDeviceFontListComposite::operator=(const GDeviceFontListComposite& other) {
    if (this != &other) {
        MPersistentObject::operator=(other);
        lists_.RemoveAllChildren();
        lists_ = other.lists_;
    }
    return *this;
}

GDeviceFontListComposite::~GDeviceFontListComposite() = default;

// --- The lists ------------------------------------------------------------------------------

void GDeviceFontListComposite::AddFontList(GDeviceFontList* list) { lists_.AddChild(list); }

void GDeviceFontListComposite::AddFontListFirst(GDeviceFontList* list) {
    lists_.AddFirstChild(list);
}

MPersistentObject* GDeviceFontListComposite::RemoveByKey(uint32_t key) {
    return lists_.RemoveChildByKey(key);
}

bool GDeviceFontListComposite::ReplaceByKey(uint32_t key, const GDeviceFontList* list) {
    return lists_.ReplaceChildByKey(key, list);
}

void GDeviceFontListComposite::RemoveAll() { lists_.RemoveAllChildren(); }

uint32_t GDeviceFontListComposite::GetCount() const { return lists_.ChildCount(); }

GDeviceFontList* GDeviceFontListComposite::FindByKey(uint32_t key) {
    // A child under key that is not a GDeviceFontList answers null here.
    return dynamic_cast<GDeviceFontList*>(lists_.FindByKey(key));
}

MChildIterator* GDeviceFontListComposite::NewChildIterator() { return lists_.NewChildIterator(); }

void GDeviceFontListComposite::AddCopiesOf(const GDeviceFontListComposite& other) {
    // With other being this, the snapshot limits the walk to the lists present at the start, so
    // each list is cloned once.
    for (const GCountedPtr& list : ListsOf(other.lists_))
        lists_.AddChild(list->CloneTree());
}

void GDeviceFontListComposite::MergeFrom(const GDeviceFontListComposite& other) {
    for (const GCountedPtr& list : ListsOf(other.lists_)) {
        // Example: this holds keys 5 and 6 and other holds 6 and 7; key 6 is replaced and a clone
        // of 7 goes first, giving 7, 5, 6.
        if (!lists_.ReplaceChildByKey(list->Key(), list.Get()))
            lists_.AddFirstChild(list->CloneTree());
    }
}

GDeviceFontListComposite* GDeviceFontListComposite::DeepCopy() const {
    GDeviceFontListComposite* copy = duplicate();
    // The children the duplicate received from the copy constructor are dropped, so the copy holds
    // only the clones added next.
    copy->lists_.RemoveAllChildren();
    copy->AddCopiesOf(*this);
    return copy;
}

GDeviceFontListComposite* GDeviceFontListComposite::CloneTree() const { return DeepCopy(); }

// --- Stored form ----------------------------------------------------------------------------

void GDeviceFontListComposite::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutObject(&lists_);
}

void GDeviceFontListComposite::Restore(MFieldReader in) {
    // A failed base read or a version mismatch leaves the current lists in place.
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    // Clearing first keeps the restored lists from being added after the old ones.
    lists_.RemoveAllChildren();
    in.GetInto(lists_);
}

// --- Comparison -----------------------------------------------------------------------------

bool GDeviceFontListComposite::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GDeviceFontListComposite* same = SameClass(*this, other);
    return same && MPersistentObject::IsSameContents(other) && !lists_.Differs(&same->lists_);
}
