#include "model/GState.h"
#include "model/GEnumAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Another kind of enumeration, as media pools are.
class OtherEnum : public GEnumAttribute {
public:
    using GEnumAttribute::GEnumAttribute;
    OtherEnum* createSameKind() const override { return new OtherEnum; }
    OtherEnum* duplicate() const override { return new OtherEnum(*this); }
    KvClassId classId() const override { return 0x7E04; }
};

GValueAttribute* unflagged(GValueAttribute* attribute) {
    attribute->MFlaggedObject::SetFlag(0);
    return attribute;
}

std::vector<uint32_t> childKeys(const GAttributeComposite& composite) {
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < composite.ChildCount(); ++i)
        keys.push_back(composite.ChildAt(i)->Key());
    return keys;
}

std::vector<int32_t> childFlags(const GAttributeComposite& composite) {
    std::vector<int32_t> flags;
    for (uint32_t i = 0; i < composite.ChildCount(); ++i)
        flags.push_back(static_cast<MFlaggedObject*>(composite.ChildAt(i))->Flag());
    return flags;
}

SHORT valueAt(const GAttributeComposite& composite, uint32_t index) {
    return static_cast<GValueAttribute*>(composite.ChildAt(index))->GetValue();
}

TEST(GState, KeepsOneAttributePerFamilyAndKey) {
    bool deleted[3] = {};
    GState state(keys::kElementState);
    auto* first = new TrackedValue(1, 253, deleted[0]);
    state.AddChild(unflagged(first));
    state.AddChild(new GStringAttribute("253", 253)); // another family, the same key
    state.AddChild(new GValueAttribute(7, 254));
    EXPECT_EQ(childKeys(state), (std::vector<uint32_t>{253, 253, 254}));

    state.AddChild(new TrackedValue(1, 253, deleted[1]));
    EXPECT_TRUE(deleted[1]) << "equal to the one there";
    EXPECT_FALSE(deleted[0]);
    EXPECT_EQ(state.ChildAt(0), first);
    EXPECT_EQ(childFlags(state), (std::vector<int32_t>{0, 1, 1})) << "nothing changed";

    auto* second = unflagged(new TrackedValue(2, 253, deleted[2]));
    state.AddChild(second);
    EXPECT_TRUE(deleted[0]) << "the one replaced goes";
    EXPECT_EQ(state.ChildAt(0), second) << "at the same index";
    EXPECT_EQ(childKeys(state), (std::vector<uint32_t>{253, 253, 254}));
    EXPECT_EQ(second->Flag(), 0) << "the flag is left as it came";

    bool refused = false;
    state.AddChild(new NotAnAttribute(refused, 253));
    EXPECT_TRUE(refused);
    state.AddChild(nullptr);
    state.AddChild(&state);
    EXPECT_EQ(state.ChildCount(), 3u);

    // An equal attribute that others still hold is released, not deleted.
    GCountedPtr shared(new GValueAttribute(2, 253));
    state.AddChild(shared.Get());
    EXPECT_EQ(shared->ReferenceWord(), 0);
    state.AddChild(second);
    EXPECT_EQ(state.ChildAt(0), second) << "the attribute offered again stays";
}

TEST(GState, EveryEnumerationIsOneFamily) {
    GState state(keys::kElementState);
    auto* pool = new OtherEnum(189);
    pool->AddChild(new GValueAttribute(1, 1));
    state.AddChild(pool);
    auto* enumeration = new GEnumAttribute(189);
    enumeration->AddChild(new GValueAttribute(2, 1));
    state.AddChild(enumeration);
    ASSERT_EQ(state.ChildCount(), 1u);
    EXPECT_EQ(state.ChildAt(0), enumeration);
    state.AddChild(new OtherEnum(189));
    ASSERT_EQ(state.ChildCount(), 1u);
    EXPECT_EQ(state.ChildAt(0)->classId(), 0x7E04);
}

// A state of key 243: value 1 (key 10), value 2 (key 11) and a nested state of key 20 holding
// value 3 (key 21); every flag 0.
class MergeTarget : public testing::Test {
protected:
    MergeTarget() {
        state.AddChild(new GValueAttribute(1, 10));
        state.AddChild(new GValueAttribute(2, 11));
        nested->AddChild(new GValueAttribute(3, 21));
        state.AddChild(nested);
        state.MarkAllUnchanged();
        nested->MarkAllUnchanged();
    }

    GState state{keys::kElementState};
    GState* nested = new GState(20);
};

TEST_F(MergeTarget, TakesOverAddedAndDifferingChildrenSharedAndFlagged) {
    GState other(keys::kElementState);
    other.AddChild(unflagged(new GValueAttribute(1, 10))); // equal
    other.AddChild(unflagged(new GValueAttribute(5, 11))); // differs
    other.AddChild(unflagged(new GValueAttribute(6, 12))); // new
    auto* otherNested = new GState(20);
    otherNested->AddChild(unflagged(new GValueAttribute(7, 21)));
    otherNested->AddChild(unflagged(new GValueAttribute(8, 22)));
    other.AddChild(otherNested);

    EXPECT_EQ(state.AssignIfChanged(&other), 1);
    EXPECT_EQ(childKeys(state), (std::vector<uint32_t>{10, 11, 20, 12}));
    EXPECT_EQ(valueAt(state, 1), 5);
    EXPECT_EQ(state.ChildAt(1), other.ChildAt(1)) << "shared, not copied";
    EXPECT_EQ(state.ChildAt(3), other.ChildAt(2));
    EXPECT_EQ(childFlags(state), (std::vector<int32_t>{0, 1, 0, 1}));

    EXPECT_EQ(state.ChildAt(2), nested) << "a nested state merges, it is not replaced";
    EXPECT_EQ(childKeys(*nested), (std::vector<uint32_t>{21, 22}));
    EXPECT_EQ(valueAt(*nested, 0), 7);
    EXPECT_EQ(childFlags(*nested), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(childKeys(other), (std::vector<uint32_t>{10, 11, 12, 20})) << "other unchanged";

    // The merge leaves exactly what changed for Apply.
    RecordingVisitor visitor;
    state.Apply(&visitor);
    EXPECT_EQ(visitor.visits,
              (std::vector<RecordingVisitor::Visit>{{"VisitValueAttribute", state.ChildAt(1)},
                                                    {"VisitValueAttribute", state.ChildAt(3)}}));

    // Merging the same again changes nothing.
    state.MarkAllUnchanged();
    EXPECT_EQ(state.AssignIfChanged(&other), 0);
    EXPECT_EQ(childFlags(state), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(state.AssignIfChanged(&state), 0);
    EXPECT_EQ(state.AssignIfChanged(nullptr), 0);
}

TEST_F(MergeTarget, TakesAnythingElseAsOneAttribute) {
    // A state of another key enters whole, as one child.
    auto* body = new GState(246);
    body->AddChild(new GValueAttribute(9, 10));
    body->SetFlag(0);
    EXPECT_EQ(state.AssignIfChanged(body), 1);
    ASSERT_EQ(childKeys(state), (std::vector<uint32_t>{10, 11, 20, 246}));
    EXPECT_EQ(state.ChildAt(3), body) << "taken over, not copied";
    EXPECT_EQ(body->Flag(), 1);

    // A differing state of that key takes its place; an equal one is dropped.
    auto* changedBody = new GState(246);
    changedBody->AddChild(new GValueAttribute(8, 10));
    EXPECT_EQ(state.AssignIfChanged(changedBody), 1);
    EXPECT_EQ(state.ChildAt(3), changedBody);
    bool deleted = false;
    auto* same = new GState(246);
    same->AddChild(new TrackedValue(8, 10, deleted));
    EXPECT_EQ(state.AssignIfChanged(same), 0);
    EXPECT_TRUE(deleted) << "an equal attribute handed over is deleted";
    EXPECT_EQ(state.ChildAt(3), changedBody);

    // A leaf attribute is put in the same way.
    EXPECT_EQ(state.AssignIfChanged(new GValueAttribute(4, 11)), 1);
    EXPECT_EQ(valueAt(state, 1), 4);
    EXPECT_EQ(childFlags(state), (std::vector<int32_t>{0, 1, 0, 1}));

    // An attribute composite of the state's key is no state: it enters as one attribute.
    auto* composite = new GAttributeComposite(keys::kElementState);
    EXPECT_EQ(state.AssignIfChanged(composite), 1);
    EXPECT_EQ(state.ChildAt(4), composite);
}

TEST(GState, SavesTheCompositeThenAVersionItDoesNotCompare) {
    GState state(keys::kElementState);
    state.AddChild(new GValueAttribute(1, 10));
    auto* nested = new GState(20);
    nested->AddChild(new GStringAttribute("text", 21));
    state.AddChild(nested);
    expectCountsMatchSaves(state);
    const std::string fields = fieldsOnFile(state);
    EXPECT_EQ(fields.substr(0, 28), flaggedPart(state) + le32(1) + le32(2));
    EXPECT_EQ(fields.substr(fields.size() - 4), le32(1));

    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&state)));
        EXPECT_TRUE(state.equals(back.get())) << kind.name;
    }
    std::string bytes = savedToFile(&state);
    bytes.replace(bytes.size() - 4, 4, le32(7));
    std::unique_ptr<KvCollectable> restored(restoredFromBytes(bytes));
    EXPECT_TRUE(state.equals(restored.get())) << "a trailing version 7 is accepted";
}

// A wide state finds its children through an index beside them: whatever road the children
// change by, it must keep the order, the place of each replacement and the rule of one child
// per family and key of a plain walk, which the model here takes.
class WideState : public testing::Test {
protected:
    struct Entry {
        bool text;
        uint32_t key;
        int value;
        bool operator==(const Entry&) const = default;
    };

    static MFlaggedObject* Make(const Entry& entry) {
        if (entry.text)
            return new GStringAttribute(std::to_string(entry.value).c_str(), entry.key);
        return new GValueAttribute(SHORT(entry.value), entry.key);
    }

    static std::vector<Entry> Contents(GState& state) {
        std::vector<Entry> entries;
        for (uint32_t i = 0; i < state.ChildCount(); ++i) {
            MPersistentObject* child = state.ChildAt(i);
            if (auto* text = dynamic_cast<GStringAttribute*>(child))
                entries.push_back({true, child->Key(), std::stoi(text->GetValue().data())});
            else
                entries.push_back(
                    {false, child->Key(), static_cast<GValueAttribute*>(child)->GetValue()});
        }
        return entries;
    }

    // The model of a put: the first entry of the family and key takes the value in place.
    static void Put(std::vector<Entry>& model, const Entry& entry) {
        for (Entry& held : model) {
            if (held.text == entry.text && held.key == entry.key) {
                held.value = entry.value;
                return;
            }
        }
        model.push_back(entry);
    }

    std::mt19937 random{20261213};
    Entry RandomEntry() { return {random() % 2 == 0, uint32_t(random() % 120), int(random() % 4)}; }
};

TEST_F(WideState, KeepsThePlainWalksOrderAcrossEveryRoadOfChange) {
    GState state(keys::kElementState);
    std::vector<Entry> model;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const uint32_t road = uint32_t(random() % 20);
        if (road < 14) {
            const Entry entry = RandomEntry();
            state.AddChild(Make(entry));
            Put(model, entry);
        } else if (road < 16) {
            const uint32_t key = uint32_t(random() % 120);
            delete state.RemoveChildByKey(key);
            const auto found = std::ranges::find(model, key, &Entry::key);
            if (found != model.end())
                model.erase(found);
        } else if (road < 18) {
            // A replacement of another key: the index may not keep the old key's place.
            const uint32_t key = uint32_t(random() % 120);
            const Entry entry = RandomEntry();
            const std::unique_ptr<MFlaggedObject> replacement(Make(entry));
            state.ReplaceChildByKey(key, replacement.get());
            const auto found = std::ranges::find(model, key, &Entry::key);
            if (found != model.end())
                *found = entry;
        } else if (road == 18) {
            // A merge of a body of several attributes.
            GState body(keys::kElementState);
            std::vector<Entry> bodyModel;
            for (int i = 0; i < 30; ++i) {
                const Entry entry = RandomEntry();
                body.AddChild(Make(entry));
                Put(bodyModel, entry);
            }
            state.AssignIfChanged(&body);
            for (const Entry& entry : bodyModel)
                Put(model, entry);
        } else {
            // A copy carries on in place of the state.
            GState copy(state);
            state = copy;
        }
        ASSERT_EQ(Contents(state), model);
    }
    EXPECT_GT(model.size(), 150u) << "wide enough to be indexed";
}

TEST_F(WideState, ARestoredStateIsFoundByKey) {
    GState state(keys::kElementState);
    for (uint32_t key = 0; key < 40; ++key)
        state.AddChild(new GValueAttribute(1, key));
    std::unique_ptr<KvCollectable> read(restoredFromBytes(savedToFile(&state)));
    auto* restored = dynamic_cast<GState*>(read.get());
    ASSERT_NE(restored, nullptr);
    restored->AddChild(new GValueAttribute(9, 39));
    EXPECT_EQ(valueAt(*restored, 39), 9) << "in place";
    restored->AddChild(new GValueAttribute(9, 40));
    EXPECT_EQ(restored->ChildCount(), 41u);
    EXPECT_EQ(restored->ChildAt(40)->Key(), 40u);
}

} // namespace

namespace {

// What a copy shows: class, key, changed flag and contents of every object, and the serial
// number of every leaf (a composite copy takes a new one).
std::string Describe(const MPersistentObject& object) {
    std::string text = std::to_string(object.classId()) + ":" + std::to_string(object.Key());
    if (const auto* flagged = MClassCast<MFlaggedObject>(&object))
        text += "/" + std::to_string(flagged->Flag());
    if (const auto* value = MClassCast<GValueAttribute>(&object))
        text += "=" + std::to_string(value->GetValue());
    const auto* composite = dynamic_cast<const GAttributeComposite*>(&object);
    if (!composite)
        return text + "#" + std::to_string(object.SerialNumber());
    text += "[";
    for (uint32_t i = 0; i < composite->ChildCount(); ++i)
        text += Describe(*composite->ChildAt(i)) + ",";
    return text + "]";
}

// A state of width children: values, a text of the same key as a value, a nested state and
// an attribute composite holding an enumeration, and two values re-keyed behind the state's
// back onto the key of an earlier one (one of the same contents, one not).
std::unique_ptr<GState> StateOfWidth(uint32_t width) {
    auto state = std::make_unique<GState>(keys::kElementState);
    for (uint32_t key = 0; key < width; ++key)
        state->AddChild(new GValueAttribute(SHORT(key % 3), key + 100));
    state->AddChild(new GStringAttribute("text", 100));
    auto* nested = new GState(20);
    nested->AddChild(new GValueAttribute(5, 21));
    nested->AddChild(unflagged(new GValueAttribute(6, 22)));
    state->AddChild(nested);
    auto* group = new GAttributeComposite(30);
    auto* options = new GEnumAttribute(31);
    options->AddChild(new GValueAttribute(1, 32));
    options->AddChild(new GValueAttribute(2, 33));
    group->AddChild(options);
    group->AddChild(new GValueAttribute(7, 34));
    state->AddChild(group);
    auto* same = new GValueAttribute(1, 900);
    auto* differing = unflagged(new GValueAttribute(9, 901));
    state->AddChild(same);
    state->AddChild(differing);
    same->SetKey(101);      // value 1 under 101 already: the copy is dropped
    differing->SetKey(102); // value 2 under 102: the copy takes its place
    return state;
}

// A copy of a state is what AddChild builds from a copy of each child, narrow or wide,
// with children of a family and key it already holds.
TEST(GState, ACopyIsWhatAddChildBuildsFromCopiesOfTheChildren) {
    for (uint32_t width : {3u, 23u, 24u, 60u}) {
        SCOPED_TRACE(width);
        const std::unique_ptr<GState> state = StateOfWidth(width);
        const std::unique_ptr<MPersistentObject> copy(state->CloneTree());
        const std::unique_ptr<MPersistentObject> walked(state->MPersistentObject::CloneTree());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Describe(*copy), Describe(*walked));
        EXPECT_EQ(copy->ChildCount(), width + 3) << "the two re-keyed values are not copied";
        EXPECT_NE(copy->SerialNumber(), state->SerialNumber());
        EXPECT_NE(copy->FindByKey(20)->SerialNumber(), state->FindByKey(20)->SerialNumber());
        // The copy is a state of its own, its children found by family and key.
        auto* copied = static_cast<GState*>(copy.get());
        copied->AddChild(new GValueAttribute(77, 100));
        EXPECT_EQ(valueAt(*copied, 0), 77);
        EXPECT_EQ(valueAt(*state, 0), 0) << "the source is untouched";
        EXPECT_EQ(copied->ChildCount(), width + 3);
    }
}

} // namespace
