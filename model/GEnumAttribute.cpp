/*
 * Implements an enumeration that keeps a plain selection pointer in step with its options.
 * Additions pass AddChild's class and duplicate tests. Removals note whether the selection is
 * leaving before they detach, then fall back to the first option. Replacements and the option
 * iterator remember the selected index and point at whatever stands there afterwards. The
 * selection is saved after the options as a back reference and is restored only when it names a
 * read option.
 */
#include "model/GEnumAttribute.h"

#include "kv/KvFactory.h"
#include "model/GAttributeVisitor.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"

#include <utility>

KV_REGISTER_CLASS(GEnumAttribute);

// --- The option iterator --------------------------------------------------------------------

GEnumAttribute::OptionIterator::OptionIterator(GEnumAttribute* enumeration)
    : MChildArrayIterator(enumeration, enumeration->Children()), enumeration_(enumeration) {}

void GEnumAttribute::OptionIterator::ReplaceCurrent(MPersistentObject* object) {
    GEnumAttribute& options = *enumeration_;
    // The index is taken before the replacement because the old selected object may be gone
    // afterwards; e.g. with the selection at index 2, replacing entry 2 selects the new object,
    // while replacing entry 0 keeps the option at index 2 selected.
    const uint32_t index = options.SelectedIndex();
    // Only an enumeration that was empty beforehand gets the new object selected; a non-empty one
    // with nothing selected stays so.
    const bool wasEmpty = options.ChildCount() == 0;
    MChildArrayIterator::ReplaceCurrent(object);
    if (index != kNone)
        options.selected_ = options.OptionAt(index);
    else if (wasEmpty)
        options.selected_ = options.OptionAt(0);
}

// --- Construction ---------------------------------------------------------------------------

GEnumAttribute::GEnumAttribute() = default;

GEnumAttribute::GEnumAttribute(uint32_t key) : GAttributeComposite(key) {}

// The options are shared, so the source's selection is an option of the copy too, unless the
// copy could not take the options.
GEnumAttribute::GEnumAttribute(const GEnumAttribute& other)
    : GAttributeComposite(other), optionClassId_(other.optionClassId_) {
    // IndexOfOption looks among the copy's own children, so a selection the base copy did not
    // bring over leaves selected_ null.
    if (IndexOfOption(other.selected_) != kNone)
        selected_ = other.selected_;
}

GEnumAttribute& GEnumAttribute::operator=(const GEnumAttribute& other) {
    if (this != &other) {
        GAttributeComposite::operator=(other);
        optionClassId_ = other.optionClassId_;
        selected_ = IndexOfOption(other.selected_) != kNone ? other.selected_ : nullptr;
    }
    return *this;
}

GEnumAttribute::~GEnumAttribute() = default;

// --- Stored form ----------------------------------------------------------------------------

// The options go first, so the selection is written as a reference back to one of them.
void GEnumAttribute::Save(MFieldWriter out) const {
    out.WriteBase<GAttributeComposite>(*this).Version(kVersion).PutObject(selected_).PutUShort(
        optionClassId_);
}

void GEnumAttribute::Restore(MFieldReader in) {
    {
        // Held while the options are read in place of the old ones, so that the old
        // selection can be looked for among the new options without meeting a freed object.
        const GCountedPtr previous(selected_);
        in.ReadBase<GAttributeComposite>(*this);
        // A previous selection not among the children after the base read falls to the first
        // option, or to null when there is none; a null selection stays null.
        if (selected_ && IndexOfOption(selected_) == kNone)
            selected_ = OptionAt(0);
    }
    // On another version the steps above decide the selection, and the option class id keeps its
    // value.
    if (!in.Version(kVersion))
        return;
    GCountedPtr stored;
    if (!in.GetBackReference(stored))
        return;
    // A back reference to anything but a read option leaves nothing selected, which RestoredDamage
    // reports when options exist.
    selected_ = IndexOfOption(stored.Get()) != kNone ? stored.Get() : nullptr;
    in.GetUShort(optionClassId_);
}

std::string GEnumAttribute::RestoredDamage() const {
    // Checks options in order and answers the first fault, numbering options from 1; e.g. class id
    // 5 with options of class 5, 5, 7 reports option 3 unless the first two are the same; an empty
    // string means no fault.
    const uint32_t count = ChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const MPersistentObject* option = OptionAt(i);
        if (!option)
            continue;
        if (option->classId() != optionClassId_)
            return "its option " + std::to_string(i + 1) + " is of class " +
                   std::to_string(option->classId()) + ", not of its options' class " +
                   std::to_string(optionClassId_);
        // Each option is compared only with the ones before it, so a duplicate pair is reported
        // once, at its later member.
        for (uint32_t j = 0; j < i; ++j)
            if (const MPersistentObject* earlier = OptionAt(j);
                earlier && earlier->IsSameContents(option))
                return "its options " + std::to_string(j + 1) + " and " + std::to_string(i + 1) +
                       " are the same";
    }
    // An enumeration without options may have nothing selected.
    if (count > 0 && !selected_)
        return "none of its " + std::to_string(count) + " options is selected";
    return {};
}

// --- Comparison -----------------------------------------------------------------------------

bool GEnumAttribute::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    if (!GAttributeComposite::IsSameContents(other))
        return false;
    const auto* enumeration = dynamic_cast<const GEnumAttribute*>(other);
    if (!enumeration)
        return false;
    const MPersistentObject* theirs = enumeration->selected_;
    // Two absent selections match and one absent selection does not; otherwise the selections'
    // contents are compared, so shared and copied options both match.
    if (!selected_ || !theirs) {
        if (selected_ != theirs)
            return false;
    } else if (!selected_->IsSameContents(theirs)) {
        return false;
    }
    return optionClassId_ == enumeration->optionClassId_;
}

// --- Options --------------------------------------------------------------------------------

uint32_t GEnumAttribute::IndexOfOption(const MPersistentObject* object) const {
    if (!object)
        return kNone;
    const uint32_t count = ChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        // Identity, not contents: the selection must be this exact child.
        if (Children().At(i)->Get() == object)
            return i;
    }
    return kNone;
}

// A direct comparison of each option rather than the composite's FindEqual, which would
// answer an equal object from inside an option that is itself a composite.
MPersistentObject* GEnumAttribute::FindOption(const MPersistentObject* object) const {
    if (!object)
        return nullptr;
    const uint32_t count = ChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        MPersistentObject* option = Children().At(i)->Get();
        if (option && (option == object || option->IsSameContents(object)))
            return option;
    }
    return nullptr;
}

MPersistentObject* GEnumAttribute::OptionAt(uint32_t index) const {
    return index < ChildCount() ? Children().At(index)->Get() : nullptr;
}

void GEnumAttribute::AddTaken(GCountedPtr&& held, bool first) {
    MPersistentObject::AddTaken(std::move(held), first);
}

void GEnumAttribute::AddChild(MPersistentObject* option) {
    // An enumeration never becomes its own option.
    if (!option || option == this)
        return;
    // Held from here on, so that a refused option another holder still shares survives.
    const GCountedPtr held(option);
    // e.g. a first option of class 812 fixes 812, and a later option of class 813 is then refused.
    if (optionClassId_ == 0)
        optionClassId_ = option->classId();
    if (option->classId() != optionClassId_ || FindOption(option))
        return;
    // The count is compared because the base AddChild can refuse the option too; only an option
    // actually taken may become the selection.
    const uint32_t count = ChildCount();
    GAttributeComposite::AddChild(option);
    if (ChildCount() != count && !selected_)
        selected_ = option;
}

MPersistentObject* GEnumAttribute::RemoveChild(const MPersistentObject* object) {
    if (!object)
        return nullptr;
    // The selected option is recognised before it is detached: a shared option comes back
    // as a copy, which would never compare equal to the selection.
    return Children().SearchPreOrder(
        [object](const MPersistentObject& child) { return &child == object; },
        [object](MPersistentObject& child) { return child.RemoveChild(object); },
        [this](uint32_t index, MPersistentObject* child) {
            const bool wasSelected = child == selected_;
            MPersistentObject* removed = Children().DetachEntryAt(index);
            // Index 0 now names the first remaining option, or null when the removed one was the
            // last.
            if (wasSelected)
                selected_ = OptionAt(0);
            return removed;
        });
}

MPersistentObject* GEnumAttribute::RemoveChildByKey(uint32_t key) {
    return RemoveChild(FindByKey(key));
}

MPersistentObject* GEnumAttribute::RemoveChildByClassId(KvClassId id) {
    return RemoveChild(FindByClassId(id));
}

bool GEnumAttribute::Replacing(const std::function<bool()>& replace) {
    const uint32_t index = SelectedIndex();
    // e.g. with the selection at index 1 and the option there replaced by a copy, the copy at
    // index 1 becomes the selection; with nothing selected, nothing stays selected.
    const bool replaced = replace();
    if (index != kNone)
        selected_ = OptionAt(index);
    return replaced;
}

void GEnumAttribute::RemoveAllChildren() {
    // Cleared before the children go, so selected_ never points at a removed option.
    selected_ = nullptr;
    GAttributeComposite::RemoveAllChildren();
}

MChildIterator* GEnumAttribute::NewChildIterator() { return new OptionIterator(this); }

KvClassId GEnumAttribute::ClassIdOf() const { return kClassId; }

int32_t GEnumAttribute::AssignIfChanged(const MFlaggedObject*) { return 0; }

WORD GEnumAttribute::Apply(GAttributeVisitor* visitor) {
    const WORD result = visitor ? visitor->VisitEnumAttribute(this) : 0;
    // Cleared after the visit, so the visitor still sees the flag as it was.
    SetFlag(0);
    return result;
}

// --- Selection ------------------------------------------------------------------------------

MPersistentObject* GEnumAttribute::SelectOption(const MPersistentObject* object) {
    // FindOption may match by contents, so the selection becomes the held option, not the object
    // passed in.
    MPersistentObject* option = FindOption(object);
    if (option)
        selected_ = option;
    return option;
}

void GEnumAttribute::SelectNext() {
    const uint32_t index = SelectedIndex();
    if (index != kNone && index + 1 < ChildCount())
        selected_ = OptionAt(index + 1);
}

void GEnumAttribute::SelectPrevious() {
    const uint32_t index = SelectedIndex();
    if (index != kNone && index > 0)
        selected_ = OptionAt(index - 1);
}
