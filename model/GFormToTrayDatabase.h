// Which tray each paper form is assigned to: GFormToTrayDatabase holds one
// GFormToTrayAssociation per form (the form id, the tray value and a second 16-bit value
// that travels with the assignment) and a default pair (tray 0, second value 11913, the id
// of the resource text "Не указано") that answers for forms without an association. The
// forms page edits it; it travels in the printer's stored model and in the settings-tree
// stream.
//
// Stored forms, after the flagged object's part and version word 1:
// - GFormToTrayAssociation: the tray value, the form id and the second value, each a
//   GValueAttribute as an object graph (its class identity, then its fields);
// - GFormToTrayDatabase: the association composite's own fields (its flagged part, version,
//   child count and each association as an object graph). The default pair is not stored.
// A restore of another version reads nothing more.
#pragma once

#include "model/GAttributeComposite.h"
#include "model/GValueAttribute.h"
#include "persist/GValueVector.h"
#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GFormToTrayAssociation : public MFlaggedObject {
    M_CLASS(GFormToTrayAssociation, MFlaggedObject, 1013, Data);
    M_STORED_FORM(GFormToTrayAssociation);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, the three values 0.
    GFormToTrayAssociation() = default;
    GFormToTrayAssociation(WORD formId, WORD tray, WORD secondValue);
    GFormToTrayAssociation(const GFormToTrayAssociation& other) = default;
    GFormToTrayAssociation& operator=(const GFormToTrayAssociation& other) = default;

    ~GFormToTrayAssociation() override;
    // The same class, equal keys and the three values the same (their keys included).
    bool IsSameContents(const MPersistentObject* other) const override;
    // Nothing to apply: answers 1.
    WORD Apply(GAttributeVisitor* visitor) override;

    WORD GetFormId() const { return WORD(formId_.GetValue()); }
    WORD GetTray() const { return WORD(tray_.GetValue()); }
    WORD GetSecondValue() const { return WORD(secondValue_.GetValue()); }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    GValueAttribute tray_;
    GValueAttribute formId_;
    GValueAttribute secondValue_;
};

class GFormToTrayDatabase : public MFlaggedObject {
    M_CLASS(GFormToTrayDatabase, MFlaggedObject, 1012, Data);
    M_STORED_FORM(GFormToTrayDatabase);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr WORD kDefaultTray = 0;
    static constexpr WORD kDefaultSecondValue = 11913;

    // Key 0 (or the key given), the default pair, no associations.
    GFormToTrayDatabase() = default;
    explicit GFormToTrayDatabase(uint32_t key);
    // The default pair, and the associations shared with the source.
    GFormToTrayDatabase(const GFormToTrayDatabase& other) = default;
    GFormToTrayDatabase& operator=(const GFormToTrayDatabase& other) = default;

    // Lets go of every association.
    ~GFormToTrayDatabase() override;
    // The same class, equal keys and association composites the same.
    bool IsSameContents(const MPersistentObject* other) const override;
    // Nothing to apply: answers 1.
    WORD Apply(GAttributeVisitor* visitor) override;

    WORD GetDefaultTray() const { return defaultTray_; }
    WORD GetDefaultSecondValue() const { return defaultSecondValue_; }
    // The associations in the order they were added; the settings-tree stream writes them.
    const GAttributeComposite& GetAssociations() const { return associations_; }

    // The first association (in order) of that form id, tray value or second value, or null.
    // The database keeps it.
    GFormToTrayAssociation* FindByForm(WORD formId) const;
    GFormToTrayAssociation* FindByTray(WORD tray) const;
    GFormToTrayAssociation* FindBySecondValue(WORD secondValue) const;
    bool HasForm(WORD formId) const { return FindByForm(formId) != nullptr; }

    // The form's associations go; a new one with the values given is added at the end.
    void SetAssociation(WORD formId, WORD tray, WORD secondValue);
    // The form's associations go; one with the default pair is added at the end, so the form
    // still has an association.
    void ResetForm(WORD formId);
    // The form's associations go.
    void RemoveForm(WORD formId);
    // Every association goes.
    void Clear();

    // The tray value (or the second value) of the form's association, else the default.
    WORD GetTrayForForm(WORD formId) const;
    WORD GetSecondValueForForm(WORD formId) const;
    // The second value of the first association with that tray value, else the default.
    WORD GetSecondValueForTray(WORD tray) const;
    // The tray value of the first association with that second value, else the default.
    WORD GetTrayForSecondValue(WORD secondValue) const;
    // The tray value (second value) of the first association whose tray value (second value)
    // is not the default one; the default when there is none.
    WORD GetFirstNonDefaultTray() const;
    WORD GetFirstNonDefaultSecondValue() const;
    bool IsTrayUsed(WORD tray) const { return FindByTray(tray) != nullptr; }
    bool IsSecondValueUsed(WORD secondValue) const {
        return FindBySecondValue(secondValue) != nullptr;
    }
    // True when one association holds both values.
    bool HasTrayPair(WORD tray, WORD secondValue) const;
    // True when some association holds another tray value or another second value than the
    // default pair.
    bool HasNonDefaultAssociation() const;
    // Appends the form id of every association, in order.
    void ListForms(GValueVector<WORD>& forms) const;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    // The first association for which matches(association) holds, or null. Children of other
    // classes (a damaged store may hold them) are passed over.
    template <class Matches>
    GFormToTrayAssociation* FindFirst(Matches matches) const;
    void RemoveAllOfForm(WORD formId);

    WORD defaultSecondValue_ = kDefaultSecondValue;
    WORD defaultTray_ = kDefaultTray;
    GAttributeComposite associations_;
};
