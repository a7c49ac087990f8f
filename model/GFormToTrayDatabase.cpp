/*
 * Implements a table that maps form ids to a tray and a second value. Each association keeps its
 * three numbers as value objects. The database holds associations in a composite and answers
 * look-ups with a linear first-match search in insertion order. When nothing matches, a look-up
 * falls back to the default tray or second value. Setting a form first removes its old
 * associations, so after a set the form has one association.
 */
#include "model/GFormToTrayDatabase.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GFormToTrayAssociation);
KV_REGISTER_CLASS(GFormToTrayDatabase);

// --- GFormToTrayAssociation -----------------------------------------------------------------

GFormToTrayAssociation::GFormToTrayAssociation(WORD formId, WORD tray, WORD secondValue)
    : tray_(SHORT(tray), 0), formId_(SHORT(formId), 0), secondValue_(SHORT(secondValue), 0) {}

GFormToTrayAssociation::~GFormToTrayAssociation() = default;

void GFormToTrayAssociation::Save(MFieldWriter out) const {
    // Tray, form id, second value: the order Restore reads back, which differs from the
    // constructor's argument order.
    out.WriteBase<MFlaggedObject>(*this)
        .Version(kVersion)
        .PutObject(&tray_)
        .PutObject(&formId_)
        .PutObject(&secondValue_);
}

void GFormToTrayAssociation::Restore(MFieldReader in) {
    // On a base or version failure all three values stay as they were.
    if (!in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        return;
    in.GetInto(tray_);
    in.GetInto(formId_);
    in.GetInto(secondValue_);
}

bool GFormToTrayAssociation::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GFormToTrayAssociation* same = SameClass(*this, other);
    return same && MFlaggedObject::IsSameContents(other) && tray_.IsSameContents(&same->tray_) &&
           formId_.IsSameContents(&same->formId_) &&
           secondValue_.IsSameContents(&same->secondValue_);
}

WORD GFormToTrayAssociation::Apply(GAttributeVisitor*) { return 1; }

// --- GFormToTrayDatabase --------------------------------------------------------------------

GFormToTrayDatabase::GFormToTrayDatabase(uint32_t key) : MFlaggedObject(key) {}

GFormToTrayDatabase::~GFormToTrayDatabase() = default;

template <class Matches>
GFormToTrayAssociation* GFormToTrayDatabase::FindFirst(Matches matches) const {
    // Children that are not associations are skipped by the cast rather than ending the search.
    const uint32_t count = associations_.ChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        auto* association = dynamic_cast<GFormToTrayAssociation*>(associations_.ChildAt(i));
        if (association && matches(*association))
            return association;
    }
    return nullptr;
}

GFormToTrayAssociation* GFormToTrayDatabase::FindByForm(WORD formId) const {
    return FindFirst([formId](const GFormToTrayAssociation& a) { return a.GetFormId() == formId; });
}

GFormToTrayAssociation* GFormToTrayDatabase::FindByTray(WORD tray) const {
    return FindFirst([tray](const GFormToTrayAssociation& a) { return a.GetTray() == tray; });
}

GFormToTrayAssociation* GFormToTrayDatabase::FindBySecondValue(WORD secondValue) const {
    return FindFirst([secondValue](const GFormToTrayAssociation& a) {
        return a.GetSecondValue() == secondValue;
    });
}

// A store written before this rule held may list a form twice; every one goes, so that the
// association added next is the one the look-ups find.
void GFormToTrayDatabase::RemoveAllOfForm(WORD formId) {
    // The search restarts from the first child after each removal, and the removed association is
    // deleted; e.g. a form listed twice takes two removals and a third search that finds nothing.
    while (GFormToTrayAssociation* association = FindByForm(formId))
        delete associations_.RemoveChild(association);
}

void GFormToTrayDatabase::SetAssociation(WORD formId, WORD tray, WORD secondValue) {
    RemoveAllOfForm(formId);
    // Appended last; with the form's older entries gone, FindByForm reaches this one.
    associations_.AddChild(std::make_unique<GFormToTrayAssociation>(formId, tray, secondValue));
}

void GFormToTrayDatabase::ResetForm(WORD formId) {
    // Stores an explicit association with the default values, unlike RemoveForm: it still counts
    // for ListForms and HasTrayPair, but not for HasNonDefaultAssociation.
    SetAssociation(formId, defaultTray_, defaultSecondValue_);
}

void GFormToTrayDatabase::RemoveForm(WORD formId) { RemoveAllOfForm(formId); }

void GFormToTrayDatabase::Clear() { associations_.RemoveAllChildren(); }

WORD GFormToTrayDatabase::GetTrayForForm(WORD formId) const {
    const GFormToTrayAssociation* association = FindByForm(formId);
    // A form with no association answers the default tray, so the result cannot tell an absent
    // form from one set to the default.
    return association ? association->GetTray() : defaultTray_;
}

WORD GFormToTrayDatabase::GetSecondValueForForm(WORD formId) const {
    const GFormToTrayAssociation* association = FindByForm(formId);
    return association ? association->GetSecondValue() : defaultSecondValue_;
}

WORD GFormToTrayDatabase::GetSecondValueForTray(WORD tray) const {
    // Several forms may share a tray; the earliest association with it decides.
    const GFormToTrayAssociation* association = FindByTray(tray);
    return association ? association->GetSecondValue() : defaultSecondValue_;
}

WORD GFormToTrayDatabase::GetTrayForSecondValue(WORD secondValue) const {
    const GFormToTrayAssociation* association = FindBySecondValue(secondValue);
    return association ? association->GetTray() : defaultTray_;
}

WORD GFormToTrayDatabase::GetFirstNonDefaultTray() const {
    const GFormToTrayAssociation* association =
        FindFirst([this](const GFormToTrayAssociation& a) { return a.GetTray() != defaultTray_; });
    return association ? association->GetTray() : defaultTray_;
}

WORD GFormToTrayDatabase::GetFirstNonDefaultSecondValue() const {
    const GFormToTrayAssociation* association = FindFirst([this](const GFormToTrayAssociation& a) {
        return a.GetSecondValue() != defaultSecondValue_;
    });
    return association ? association->GetSecondValue() : defaultSecondValue_;
}

bool GFormToTrayDatabase::HasTrayPair(WORD tray, WORD secondValue) const {
    return FindFirst([tray, secondValue](const GFormToTrayAssociation& a) {
               return a.GetTray() == tray && a.GetSecondValue() == secondValue;
           }) != nullptr;
}

bool GFormToTrayDatabase::HasNonDefaultAssociation() const {
    return FindFirst([this](const GFormToTrayAssociation& a) {
               // Either value differing from its default counts.
               return a.GetTray() != defaultTray_ || a.GetSecondValue() != defaultSecondValue_;
           }) != nullptr;
}

void GFormToTrayDatabase::ListForms(GValueVector<WORD>& forms) const {
    // A search that never matches visits every association.
    // Only memory running out refuses one: the list then ends there.
    FindFirst([&forms](const GFormToTrayAssociation& a) { return !forms.Append(a.GetFormId()); });
}

// --- Stored form ----------------------------------------------------------------------------

// The association composite goes without its class identity: its own fields follow the
// database's, as a base part would.
void GFormToTrayDatabase::Save(MFieldWriter out) const {
    // Restore reads it back with ReadBase of the same composite class, so the two sides must
    // change together.
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion).WriteBase<GAttributeComposite>(
        associations_);
}

void GFormToTrayDatabase::Restore(MFieldReader in) {
    // On a base or version failure the associations are left as they were.
    if (in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        in.ReadBase<GAttributeComposite>(associations_);
}

bool GFormToTrayDatabase::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GFormToTrayDatabase* same = SameClass(*this, other);
    return same && MFlaggedObject::IsSameContents(other) &&
           associations_.IsSameContents(&same->associations_);
}

WORD GFormToTrayDatabase::Apply(GAttributeVisitor*) { return 1; }
