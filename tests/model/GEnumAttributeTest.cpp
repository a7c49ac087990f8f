/*
 * Tests for an enumeration attribute, a composite whose children are options of one class, with
 * one option selected. Adding options fixes the option class from the first object offered,
 * refuses objects of other classes and duplicates, and selects the first option. Selecting,
 * removing and replacing options keep the selection pointing at one of the current options or at
 * nothing. Copying, comparison and visitors treat the enumeration as one value. The stored form
 * saves the selection as a reference to one of its options, and restores refuse references that
 * point anywhere else.
 */
#include "model/GEnumAttribute.h"
#include "model/GDisplayString.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records the enumerations handed to it.
class EnumVisitor : public GAttributeVisitor {
public:
    // Returns 9 so that a test can tell this method's answer apart from the value-attribute
    // method's.
    WORD VisitEnumAttribute(GEnumAttribute* enumeration) override {
        visited.push_back(enumeration);
        return 9;
    }
    WORD VisitValueAttribute(GValueAttribute*) override {
        ++values;
        return 1;
    }

    std::vector<const GEnumAttribute*> visited;
    int values = 0;
};

class DerivedEnum : public GEnumAttribute {
public:
    using GEnumAttribute::GEnumAttribute;
    // Overrides with their own class id, so a comparison can tell an enumeration of another class
    // from a plain one.
    DerivedEnum* createSameKind() const override { return new DerivedEnum; }
    DerivedEnum* duplicate() const override { return new DerivedEnum(*this); }
    KvClassId classId() const override { return 0x7E03; }
};

std::vector<SHORT> optionValues(const GEnumAttribute& enumeration) {
    std::vector<SHORT> values;
    for (uint32_t i = 0; i < enumeration.ChildCount(); ++i)
        values.push_back(static_cast<GValueAttribute*>(enumeration.ChildAt(i))->GetValue());
    return values;
}

// The value of the selected option, or -1 when nothing is selected; fails the test when the
// selection is not one of the options.
SHORT selectedValue(const GEnumAttribute& enumeration) {
    // Only the pointer is checked; a selection outside the options is caught by the loop and
    // reported as -2.
    const MPersistentObject* selected = enumeration.GetSelected();
    if (!selected)
        return -1;
    for (uint32_t i = 0; i < enumeration.ChildCount(); ++i) {
        if (enumeration.ChildAt(i) == selected)
            return static_cast<const GValueAttribute*>(selected)->GetValue();
    }
    ADD_FAILURE() << "the selection is not one of the options";
    return -2;
}

// An enumeration of key 40 with the options 1, 2 and 3 (key 41 each); 1 is selected.
class ThreeOptions : public testing::Test {
protected:
    // All three options share key 41; the first added is selected.
    ThreeOptions() {
        for (SHORT value : std::initializer_list<SHORT>{1, 2, 3})
            options->AddChild(new GValueAttribute(value, 41));
    }
    MPersistentObject* option(uint32_t index) const { return options->ChildAt(index); }

    // held is declared before options, so it is built first and options can take its pointer; the
    // counted pointer keeps the enumeration alive for the fixture's life.
    GCountedPtr held{new GEnumAttribute(40)};
    GEnumAttribute* options = static_cast<GEnumAttribute*>(held.Get());
};

TEST(GEnumAttribute, KeepsOneOptionOfEachContentsAndClassAndSelectsTheFirst) {
    // Each TrackedValue sets its flag when deleted, which shows whether the enumeration kept or
    // deleted what it was offered.
    bool deleted[4] = {};
    GEnumAttribute enumeration(40);
    EXPECT_EQ(enumeration.GetSelected(), nullptr);
    EXPECT_EQ(enumeration.GetOptionClassId(), 0);

    struct Step {
        const char* what;
        MPersistentObject* offered;
        std::vector<SHORT> options;
        bool deleted;
    };
    const Step steps[] = {
        {"first", new TrackedValue(1, 41, deleted[0]), {1}, false},
        {"second", new TrackedValue(2, 41, deleted[1]), {1, 2}, false},
        {"third", new TrackedValue(3, 41, deleted[2]), {1, 2, 3}, false},
        {"equal to the second", new TrackedValue(2, 41, deleted[3]), {1, 2, 3}, true},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(steps[i].what);
        enumeration.AddChild(steps[i].offered);
        EXPECT_EQ(optionValues(enumeration), steps[i].options);
        EXPECT_EQ(deleted[i], steps[i].deleted);
        EXPECT_EQ(selectedValue(enumeration), 1);
    }
    EXPECT_EQ(enumeration.GetOptionClassId(), GValueAttribute::kClassId);

    bool refused = false;
    // NotAnAttribute sets refused when deleted, so true shows that an object of another class is
    // deleted rather than kept.
    enumeration.AddChild(new NotAnAttribute(refused, 41));
    EXPECT_TRUE(refused) << "another class is deleted";
    // A string attribute is refused because the option class is already the value attribute's.
    enumeration.AddChild(new GStringAttribute("4", 41));
    enumeration.AddChild(nullptr);
    // Null and the enumeration itself are both ignored.
    enumeration.AddChild(&enumeration);
    EXPECT_EQ(optionValues(enumeration), (std::vector<SHORT>{1, 2, 3}));

    // An equal option that someone else still holds is refused without being deleted.
    GCountedPtr shared(new GValueAttribute(3, 41));
    enumeration.AddChild(shared.Get());
    // The enumeration took no reference to the shared object, so GCountedPtr still deletes it and
    // nothing is left dangling.
    EXPECT_EQ(shared->ReferenceWord(), 0);
    EXPECT_EQ(enumeration.ChildCount(), 3u);
}

TEST(GEnumAttribute, TheFirstClassOfferedStaysEvenWhenThatObjectIsRefused) {
    GEnumAttribute enumeration;
    // A display string is no attribute and is refused, but its class id still becomes the option
    // class.
    enumeration.AddChild(new GDisplayString(1, "not an attribute", nullptr));
    EXPECT_EQ(enumeration.ChildCount(), 0u);
    EXPECT_EQ(enumeration.GetOptionClassId(), GDisplayString::kClassId);
    // A value attribute is now of the wrong class and is refused too, so nothing gets selected.
    enumeration.AddChild(new GValueAttribute(1, 41));
    EXPECT_EQ(enumeration.ChildCount(), 0u);
    EXPECT_EQ(enumeration.GetSelected(), nullptr);
}

TEST_F(ThreeOptions, MovesTheSelectionWithoutWrappingAround) {
    options->SelectPrevious();
    EXPECT_EQ(selectedValue(*options), 1) << "the first keeps the first";
    options->SelectNext();
    options->SelectNext();
    EXPECT_EQ(selectedValue(*options), 3);
    options->SelectNext();
    EXPECT_EQ(selectedValue(*options), 3) << "the third keeps the third";
    options->SelectPrevious();
    EXPECT_EQ(selectedValue(*options), 2);

    const GValueAttribute likeThird(3, 41);
    // SelectOption matches by contents and returns the option in the list, not the argument passed
    // in.
    EXPECT_EQ(options->SelectOption(&likeThird), option(2));
    EXPECT_EQ(selectedValue(*options), 3);
    const GValueAttribute unknown(4, 41);
    EXPECT_EQ(options->SelectOption(&unknown), nullptr);
    EXPECT_EQ(options->SelectOption(nullptr), nullptr);
    EXPECT_EQ(selectedValue(*options), 3) << "a failed selection changes nothing";
}

TEST_F(ThreeOptions, RemovingTheSelectedOptionSelectsTheFirstLeft) {
    options->SelectNext();
    // The removed option is handed back to the caller.
    std::unique_ptr<MPersistentObject> second(options->RemoveChild(option(1)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(optionValues(*options), (std::vector<SHORT>{1, 3}));
    EXPECT_EQ(selectedValue(*options), 1);

    options->SelectNext();
    std::unique_ptr<MPersistentObject> byClass(
        options->RemoveChildByClassId(GValueAttribute::kClassId));
    EXPECT_EQ(selectedValue(*options), 3) << "an option that is not selected leaves it";
    // Removal by key 41 takes the remaining option 3, the selected one; with no options left there
    // is no selection.
    std::unique_ptr<MPersistentObject> byKey(options->RemoveChildByKey(41));
    ASSERT_NE(byKey, nullptr);
    EXPECT_EQ(options->ChildCount(), 0u);
    EXPECT_EQ(options->GetSelected(), nullptr) << "the last option leaves no selection";
    EXPECT_EQ(options->RemoveChildByKey(41), nullptr);
    // Emptying the enumeration keeps its option class.
    EXPECT_EQ(options->GetOptionClassId(), GValueAttribute::kClassId);

    options->AddChild(new GValueAttribute(7, 41));
    EXPECT_EQ(selectedValue(*options), 7);
    options->RemoveAllChildren();
    EXPECT_EQ(options->GetSelected(), nullptr);
}

TEST_F(ThreeOptions, RemovingASharedSelectedOptionNeverLeavesTheSelectionBehind) {
    options->SelectNext();
    MPersistentObject* second = option(1);
    GAttributeComposite other(2);
    // The second option is now also a child of another composite.
    other.AddChild(second);

    std::unique_ptr<MPersistentObject> removed(options->RemoveChild(second));
    ASSERT_NE(removed, nullptr);
    EXPECT_NE(removed.get(), second) << "still held elsewhere: a copy comes back";
    EXPECT_EQ(other.ChildAt(0), second);
    EXPECT_EQ(optionValues(*options), (std::vector<SHORT>{1, 3}));
    // The selection does not stay on the removed object; it moves to the first option left.
    EXPECT_EQ(selectedValue(*options), 1);
}

TEST_F(ThreeOptions, AReplacedSelectedOptionHandsTheSelectionToItsReplacement) {
    options->SelectNext();
    const GValueAttribute twenty(20, 42);
    // The replacement has key 42, so ReplaceChildByKey(42) below finds it next.
    EXPECT_TRUE(options->ReplaceChild(option(1), &twenty));
    EXPECT_EQ(selectedValue(*options), 20);
    const GValueAttribute thirty(30, 43);
    EXPECT_TRUE(options->ReplaceChildByKey(42, &thirty));
    EXPECT_EQ(selectedValue(*options), 30);
    const GValueAttribute forty(40, 44);
    // Replacing by class id takes the first value attribute, the unselected 1, so the selection
    // stays on 30.
    EXPECT_TRUE(options->ReplaceChildByClassId(GValueAttribute::kClassId, &forty));
    EXPECT_EQ(optionValues(*options), (std::vector<SHORT>{40, 30, 3}));
    EXPECT_EQ(selectedValue(*options), 30) << "another option's replacement leaves it";
    // This replaces the first value attribute, 40, with another 30, giving options 30, 30, 3 with
    // the second still selected.
    EXPECT_TRUE(options->ReplaceChildKindOf(GValueAttribute::kClassId, &thirty));
    EXPECT_EQ(selectedValue(*options), 30);

    std::unique_ptr<MChildIterator> iterator(options->NewChildIterator());
    ASSERT_TRUE(iterator->Advance());
    ASSERT_TRUE(iterator->Advance());
    // Two advances put the iterator on the second, selected option; replacing it gives 30, 50, 3
    // with 50 selected.
    iterator->ReplaceCurrent(new GValueAttribute(50, 45));
    EXPECT_EQ(optionValues(*options), (std::vector<SHORT>{30, 50, 3}));
    EXPECT_EQ(selectedValue(*options), 50);

    GEnumAttribute empty;
    std::unique_ptr<MChildIterator> intoEmpty(empty.NewChildIterator());
    // On an empty enumeration ReplaceCurrent puts the object in, and the first option put in is
    // selected.
    intoEmpty->ReplaceCurrent(new GValueAttribute(60, 46));
    EXPECT_EQ(selectedValue(empty), 60) << "the first option put in is selected";
}

TEST_F(ThreeOptions, ComparesOptionsSelectionAndOptionClass) {
    GEnumAttribute lookalike(40);
    for (SHORT value : std::initializer_list<SHORT>{1, 2, 3})
        lookalike.AddChild(new GValueAttribute(value, 41));
    EXPECT_TRUE(options->IsSameContents(&lookalike));
    lookalike.SelectNext();
    EXPECT_FALSE(options->IsSameContents(&lookalike)) << "different selections";
    options->SelectNext();
    EXPECT_TRUE(options->IsSameContents(&lookalike));

    GEnumAttribute empty(40), offered(40);
    // The string attribute is refused, but its class id becomes the option class, so offered
    // differs from empty with no options in either.
    offered.AddChild(new GStringAttribute("refused", 1));
    offered.RemoveAllChildren();
    EXPECT_EQ(offered.ChildCount(), 0u);
    EXPECT_FALSE(empty.IsSameContents(&offered)) << "different option classes";

    GAttributeComposite composite(40);
    for (SHORT value : std::initializer_list<SHORT>{1, 2, 3})
        composite.AddChild(new GValueAttribute(value, 41));
    // A plain composite with the same children is not equal; neither is an enumeration of a
    // derived class.
    EXPECT_FALSE(options->IsSameContents(&composite));
    DerivedEnum derived(40);
    EXPECT_FALSE(empty.IsSameContents(&derived));
    EXPECT_EQ(derived.ClassIdOf(), GEnumAttribute::kClassId) << "one family for every enumeration";
}

TEST_F(ThreeOptions, CopiesShareTheOptionsAndTheSelection) {
    options->SelectNext();
    std::unique_ptr<GEnumAttribute> copy(options->duplicate());
    // duplicate shares the option objects, and its selection points at the same object.
    EXPECT_EQ(copy->ChildAt(1), option(1));
    EXPECT_EQ(copy->GetSelected(), option(1));
    EXPECT_EQ(copy->GetOptionClassId(), GValueAttribute::kClassId);
    EXPECT_TRUE(copy->IsSameContents(options));

    GEnumAttribute assigned;
    assigned.AddChild(new GStringAttribute("gone", 1));
    // Assignment drops the string option and takes the shared options, selection and option class.
    assigned = *options;
    EXPECT_EQ(assigned.GetSelected(), option(1));
    EXPECT_EQ(assigned.GetOptionClassId(), GValueAttribute::kClassId);
    assignToItself(assigned);
    EXPECT_EQ(assigned.GetSelected(), option(1));
}

TEST_F(ThreeOptions, AppliesItselfWholeAndIgnoresMerges) {
    EnumVisitor visitor;
    // Apply answers with the visitor's value for the whole enumeration and does not visit each
    // option.
    EXPECT_EQ(options->Apply(&visitor), 9);
    EXPECT_EQ(visitor.visited, (std::vector<const GEnumAttribute*>{options}));
    EXPECT_EQ(visitor.values, 0) << "the options are not applied one by one";
    EXPECT_EQ(options->Flag(), 0);
    options->SetFlag(1);
    // Apply with no visitor answers 0 and resets the flag set just before.
    EXPECT_EQ(options->Apply(nullptr), 0);
    EXPECT_EQ(options->Flag(), 0);

    GEnumAttribute other(40);
    other.AddChild(new GValueAttribute(8, 41));
    // AssignIfChanged answers 0 and leaves options and selection as they were.
    EXPECT_EQ(options->AssignIfChanged(&other), 0);
    EXPECT_EQ(optionValues(*options), (std::vector<SHORT>{1, 2, 3}));
    EXPECT_EQ(selectedValue(*options), 1);
}

TEST_F(ThreeOptions, SavesTheSelectionAsAReferenceToItsOption) {
    options->SelectNext();
    expectCountsMatchSaves(*options);
    const std::string fields = fieldsOnFile(*options);
    // The version, a reference back to the second option, the option class id.
    const std::string tail = fields.substr(fields.size() - 12);
    EXPECT_EQ(tail.substr(0, 6), le32(1) + le16(0xFFFF));
    EXPECT_EQ(tail.substr(10), le16(GValueAttribute::kClassId));

    GEnumAttribute fromFields;
    // Reading the fields without a full save still resolves the reference to the second option
    // read.
    withFile(fields, [&fromFields](KvBinaryFile& file) { fromFields.readFieldsFromFile(file); });
    ASSERT_EQ(fromFields.ChildCount(), 3u);
    EXPECT_EQ(fromFields.GetSelected(), fromFields.ChildAt(1));

    std::unique_ptr<GEnumAttribute> restored = roundTrip(*options);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetSelected(), restored->ChildAt(1));
    EXPECT_TRUE(restored->IsSameContents(options));
    // Each stream kind must restore the selection as the second option object, not as a copy of
    // it.
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(options)));
        auto* enumeration = dynamic_cast<GEnumAttribute*>(back.get());
        ASSERT_NE(enumeration, nullptr) << kind.name;
        EXPECT_EQ(enumeration->GetSelected(), enumeration->ChildAt(1)) << kind.name;
    }

    // Nothing selected: the nil object, which with the class id makes 8 bytes.
    const GEnumAttribute empty(40);
    // The composite part with version 1 and 0 children, the enumeration's version 1, a nil
    // selection and option class 0.
    EXPECT_EQ(fieldsOnFile(empty),
              flaggedPart(empty) + le32(1) + le32(0) + le32(1) + le16(0xFFFF) + le32(0) + le16(0));
    // 8 for the composite's version and count, 4 for the enumeration's version and 8 for the nil
    // reference and class id.
    EXPECT_EQ(empty.storedByteCount(), flaggedPart(empty).size() + 8 + 4 + 8);
    std::unique_ptr<GEnumAttribute> restoredEmpty = roundTrip(empty);
    ASSERT_NE(restoredEmpty, nullptr);
    EXPECT_EQ(restoredEmpty->GetSelected(), nullptr);
}

// The graph bytes of a leaf: its class id and its fields.
std::string leafGraph(const MPersistentObject& leaf) {
    return le16(leaf.classId()) + fieldsOnFile(leaf);
}

// A stored enumeration of key 40 with the options 1 and 2 and `selection` in place of the
// selected option, inside a composite of key 1 whose second child is `after`. Numbers of the
// save: the composite 1, the enumeration 2, the options 3 and 4, what the selection makes 5.
std::string storedEnumeration(const std::string& selection, const std::string& after) {
    const GAttributeComposite outer(1);
    const GEnumAttribute enumeration(40);
    const GValueAttribute one(1, 41), two(2, 41);
    // Count 2, then each option as a class id followed by its fields.
    const std::string options = le32(2) + leafGraph(one) + leafGraph(two);
    const std::string enumGraph = le16(GEnumAttribute::kClassId) + flaggedPart(enumeration) +
                                  le32(1) + options + le32(1) + selection +
                                  le16(GValueAttribute::kClassId);
    // The composite holds two children: the enumeration and whatever `after` holds.
    return kMagicBytes + le16(GAttributeComposite::kClassId) + flaggedPart(outer) + le32(1) +
           le32(2) + enumGraph + after;
}

TEST(GEnumAttribute, ARestoreTakesASelectionOnlyFromItsOptions) {
    const std::string reference = le16(0xFFFF);
    const GValueAttribute loose(9, 50);
    struct Case {
        const char* what;
        std::string bytes;
        SHORT selected;
        size_t errors;
    };
    const Case cases[] = {
        {"the second option", storedEnumeration(reference + le32(4), leafGraph(loose)), 2, 0},
        {"nothing", storedEnumeration(reference + le32(0), leafGraph(loose)), -1, 0},
        {"the enumeration itself", storedEnumeration(reference + le32(2), leafGraph(loose)), -1, 1},
        {"the composite around it", storedEnumeration(reference + le32(1), leafGraph(loose)), -1,
         1},
        // A new object where a reference belongs is refused and must outlive the restore's
        // table: the next child refers to it.
        {"a new object", storedEnumeration(leafGraph(loose), reference + le32(5)), -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvErrorCapture errors;
        // restoredFromBytes starts from the magic bytes, so each case reads as a complete store.
        std::unique_ptr<KvCollectable> restored(restoredFromBytes(c.bytes));
        auto* outer = dynamic_cast<GAttributeComposite*>(restored.get());
        ASSERT_NE(outer, nullptr);
        auto* enumeration = dynamic_cast<GEnumAttribute*>(outer->ChildAt(0));
        ASSERT_NE(enumeration, nullptr);
        // The options are read whatever happens to the selection.
        EXPECT_EQ(optionValues(*enumeration), (std::vector<SHORT>{1, 2}));
        EXPECT_EQ(selectedValue(*enumeration), c.selected);
        EXPECT_EQ(enumeration->GetOptionClassId(), GValueAttribute::kClassId);
        EXPECT_EQ(errors.count(), c.errors) << errors.last();
    }
}

TEST(GEnumAttribute, ARestoreRefusesASelectionThatIsNoOption) {
    // A reference to an object that can be shared but is not one of the options.
    GAttributeComposite outer(1);
    auto* loose = new GValueAttribute(9, 50);
    outer.AddChild(loose);
    auto* enumeration = new GEnumAttribute(40);
    enumeration->AddChild(new GValueAttribute(1, 41));
    outer.AddChild(enumeration);
    outer.AddChild(loose);
    // The loose value is the composite's first and third child, so the saved form writes it once
    // and then refers to it.
    std::string bytes = savedToFile(&outer);
    // Numbers: the composite 1, the loose value 2, the enumeration 3, its option 4. The
    // enumeration's selection (a reference to 4) and class id come before the last child,
    // a reference to 2.
    const std::string selection = le16(0xFFFF) + le32(4) + le16(GValueAttribute::kClassId);
    const std::string last = le16(0xFFFF) + le32(2);
    // These 14 bytes are the enumeration's selection reference and class id followed by the last
    // child's reference.
    ASSERT_EQ(bytes.substr(bytes.size() - 14), selection + last);
    // Only the 6 bytes of the selection reference change; it now points to object 2, the loose
    // value.
    bytes.replace(bytes.size() - 14, 6, le16(0xFFFF) + le32(2));

    std::unique_ptr<KvCollectable> restored(restoredFromBytes(bytes));
    auto* restoredOuter = dynamic_cast<GAttributeComposite*>(restored.get());
    ASSERT_NE(restoredOuter, nullptr);
    auto* restoredEnum = dynamic_cast<GEnumAttribute*>(restoredOuter->ChildAt(1));
    ASSERT_NE(restoredEnum, nullptr);
    // The one option stays, and the reference to the loose value is not taken as the selection.
    EXPECT_EQ(restoredEnum->ChildCount(), 1u);
    EXPECT_EQ(restoredEnum->GetSelected(), nullptr);
}

TEST_F(ThreeOptions, ARestoreOfAnotherVersionKeepsClassAndAStillValidSelection) {
    options->SelectNext();
    const MPersistentObject* second = option(1);
    // The composite part of another version leaves the options; the enumeration's own
    // version word then stops the read.
    GEnumAttribute stored(40);
    std::string bytes = fieldsOnFile(stored);
    // The composite's version word follows the flagged part; here it is 2 instead of 1.
    bytes.replace(flaggedPart(stored).size(), 4, le32(2));
    withFile(bytes, [this](KvBinaryFile& file) { options->readFieldsFromFile(file); });
    // The selection and the option class stay as they were because that version read nothing.
    EXPECT_EQ(options->GetSelected(), second);
    EXPECT_EQ(options->GetOptionClassId(), GValueAttribute::kClassId);

    // New options with the enumeration's version word foreign: the old selection has gone,
    // so the first new option is selected.
    GEnumAttribute other(40);
    other.AddChild(new GStringAttribute("a", 1));
    other.AddChild(new GStringAttribute("b", 2));
    other.SelectNext();
    bytes = fieldsOnFile(other);
    // The enumeration's version word is 12 bytes from the end; 7 is foreign, so only the options
    // are read.
    bytes.replace(bytes.size() - 12, 4, le32(7));
    withFile(bytes, [this](KvBinaryFile& file) { options->readFieldsFromFile(file); });
    ASSERT_EQ(options->ChildCount(), 2u);
    // The string options replace the values; the old selection is gone, so the first new option is
    // selected, while the option class stays the value attribute's.
    EXPECT_EQ(options->GetSelected(), options->ChildAt(0));
    EXPECT_EQ(options->GetOptionClassId(), GValueAttribute::kClassId);
}

} // namespace
