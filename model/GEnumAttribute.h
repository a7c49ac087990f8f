// A setting with a fixed set of choices: an attribute composite whose children are the
// options, all of one class, one of which is selected. Media pools derive from it.
//
// The selection is a plain pointer to one of the enumeration's own children (the child
// vector owns the option), so every operation that takes options out or puts others in their
// place moves the selection with it: it is never left on an object the enumeration no longer
// holds. Taking the selected option out selects the first option left (none when none is
// left); putting another in its place selects the one put there.
//
// Stored form after the attribute composite's: version word 1, the selected option as an
// object graph (a reference back to the child already written, or the nil object), then the
// 16-bit option class id.
#pragma once

#include "model/GAttributeComposite.h"
#include "persist/MChildArrayIterator.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>

class GEnumAttribute : public GAttributeComposite {
    M_CLASS(GEnumAttribute, GAttributeComposite, 764, Data);
    M_STORED_FORM(GEnumAttribute);

public:
    static constexpr uint32_t kVersion = 1;

    // The child iterator of enumerations: putting an object in place of the selected option
    // selects that object, and the first object put into an empty enumeration is selected.
    // Iterators over an enumeration's options derive from it.
    class OptionIterator : public MChildArrayIterator {
    public:
        explicit OptionIterator(GEnumAttribute* enumeration);
        void ReplaceCurrent(MPersistentObject* object) override;

    private:
        GEnumAttribute* enumeration_;
    };

    // Key 0, no options, nothing selected, option class id 0.
    GEnumAttribute();
    explicit GEnumAttribute(uint32_t key);
    // Shares the source's options and selects the same shared option; the option class id
    // is copied.
    GEnumAttribute(const GEnumAttribute& other);
    GEnumAttribute& operator=(const GEnumAttribute& other);

    ~GEnumAttribute() override;

    // The same class, the composite comparison, selections that are both absent or the same
    // contents, and equal option class ids.
    bool IsSameContents(const MPersistentObject* other) const override;
    using MPersistentObject::AddChild;
    // Takes the option when it is of the option class (the first option offered sets it),
    // equal to no option already there, and an attribute; anything else is deleted unless
    // others share it. The first option taken is selected.
    void AddChild(MPersistentObject* option) override;
    // The composite removals; taking the selected option out selects the first option left.
    MPersistentObject* RemoveChild(const MPersistentObject* object) override;
    // RemoveChild of what FindByKey (FindByClassId) finds.
    MPersistentObject* RemoveChildByKey(uint32_t key) override;
    MPersistentObject* RemoveChildByClassId(KvClassId id) override;
    // No options and nothing selected; the option class id stays.
    void RemoveAllChildren() override;
    // A new OptionIterator; the caller deletes it.
    MChildIterator* NewChildIterator() override;
    // 764 for every enumeration, media pools included: a settings state keeps one of them
    // per key.
    KvClassId ClassIdOf() const final;
    // Nothing: a state merge replaces an enumeration whole. Answers 0.
    int32_t AssignIfChanged(const MFlaggedObject* other) override;
    // Hands the whole enumeration to the visitor's VisitEnumAttribute (0 without a visitor),
    // then clears its own changed flag; the options are not applied one by one.
    WORD Apply(GAttributeVisitor* visitor) override;

    // What the enumeration's own operations never make: an option of another class than the
    // option class, two options of the same contents, or options of which none is selected
    // (a stored selection that is none of the options read leaves none).
    std::string RestoredDamage() const override;

    // The selected option, or null.
    MPersistentObject* GetSelected() const { return selected_; }
    // Selects the option that is object or has its contents, and answers it; null, with the
    // selection unchanged, when there is none.
    MPersistentObject* SelectOption(const MPersistentObject* object);
    // The option after (before) the selected one; nothing at the last (first) option or when
    // nothing is selected. There is no wrap-around.
    void SelectNext();
    void SelectPrevious();
    // The class every option has; 0 until the first option is offered.
    KvClassId GetOptionClassId() const { return optionClassId_; }

protected:
    // The ordinary way, through AddChild: an option passes its tests there.
    void AddTaken(GCountedPtr&& held, bool first) override;
    // The composite replacements; a replaced selected option hands the selection to the
    // copy that takes its place (whatever stands at its index afterwards).
    bool Replacing(const std::function<bool()>& replace) override;

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    // The selected option goes as a reference back to the option saved before it, and the
    // byte count takes it so.
    void Save(MFieldWriter out) const;
    // A stored selection is taken only when it is one of the options read; anything else
    // leaves nothing selected. After another stored version the option class id stays, and
    // so does the selection while it is still an option (else the first option is selected).
    void Restore(MFieldReader in);

    // The index of object among the options, or kNone.
    uint32_t IndexOfOption(const MPersistentObject* object) const;
    uint32_t SelectedIndex() const { return IndexOfOption(selected_); }
    // The first option that is object or has its contents, or null.
    MPersistentObject* FindOption(const MPersistentObject* object) const;
    // The option at index when there is one, else null.
    MPersistentObject* OptionAt(uint32_t index) const;

    MPersistentObject* selected_ = nullptr;
    KvClassId optionClassId_ = 0;
};
