// The one walk for many keys finds, for every key, what FindByKey finds: the first match in
// pre-order, never the root, through nested composites, states and enumerations, and through
// objects of other classes by their own search.
#include "winnt40/SettingsKeyTable.h"

#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GEnumAttribute.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MPersistentComposite.h"
#include "tests/winnt40/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Owned = std::unique_ptr<MPersistentObject>;

template <class T>
std::unique_ptr<T> Composite(uint32_t key, std::vector<Owned> children) {
    auto composite = std::make_unique<T>(key);
    for (Owned& child : children)
        composite->AddChild(std::move(child));
    return composite;
}

Owned Value(uint32_t key, SHORT value = 0) { return std::make_unique<GValueAttribute>(value, key); }

// An attribute that searches in a way of its own: it finds the value it carries.
class CarryingValue : public GValueAttribute {
    M_CLASS(CarryingValue, GValueAttribute, 64001, Data);

public:
    CarryingValue() : CarryingValue(0, 0, 0) {}
    CarryingValue(uint32_t key, uint32_t carriedKey, SHORT carried)
        : GValueAttribute(0, key), carried_(carried, carriedKey) {}
    MPersistentObject* FindByKey(uint32_t key) override {
        return key == carried_.Key() ? &carried_ : GValueAttribute::FindByKey(key);
    }

private:
    GValueAttribute carried_;
};

// A tree whose keys stand more than once, at several depths: 1 is the root's own key; 2 is
// a composite whose subtree holds 3 before a later 3; 4 stands inside a plain composite of
// an attribute that finds it by its own search, before a later 4; 5 is a string; 6 lies deep
// in an enumeration inside a state; 7 is nowhere; 8 stands twice among siblings.
Owned SampleTree() {
    std::vector<Owned> deep;
    deep.push_back(Value(6, 60));
    std::vector<Owned> inEnum;
    inEnum.push_back(Composite<GEnumAttribute>(9, std::move(deep)));
    std::vector<Owned> state;
    state.push_back(Composite<GAttributeComposite>(10, std::move(inEnum)));
    state.push_back(Value(6, 61));

    std::vector<Owned> two;
    two.push_back(Value(3, 30));
    two.push_back(Value(1, 11));
    std::vector<Owned> root;
    root.push_back(Value(8, 80));
    root.push_back(Composite<GAttributeComposite>(2, std::move(two)));
    root.push_back(std::make_unique<CarryingValue>(13, 4, 40));
    root.push_back(Value(3, 31));
    root.push_back(Value(4, 41));
    root.push_back(std::make_unique<GStringAttribute>("five", 5));
    root.push_back(Composite<GState>(12, std::move(state)));
    root.push_back(Value(8, 81));
    return Composite<GAttributeComposite>(1, std::move(root));
}

TEST(SettingsKeyTable, FindsWhatFindByKeyFindsForEveryKey) {
    Owned tree = SampleTree();
    const SettingsKeyTable table(tree.get(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 3});
    for (uint32_t key : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 12u, 13u}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(table.Find(key), tree->FindByKey(key));
    }
    EXPECT_EQ(table.ValueOr(1, -1), 11) << "the root's own key is not the root";
    EXPECT_EQ(table.ValueOr(3, -1), 30) << "inside the composite 2, before the later 3";
    EXPECT_EQ(table.ValueOr(4, -1), 40) << "found by the attribute's own search";
    EXPECT_EQ(table.ValueOr(6, -1), 60);
    EXPECT_EQ(table.ValueOr(8, -1), 80);
    EXPECT_EQ(table.Find(7), nullptr);
    EXPECT_EQ(table.Value(5), nullptr) << "a string is not a value";
    EXPECT_NE(table.Find<GStringAttribute>(5), nullptr);
    EXPECT_EQ(table.Find(11), nullptr) << "a key not asked";
}

// A configuration holds plain composites of the class library beside the attributes.
TEST(SettingsKeyTable, FindsWhatFindByKeyFindsInAConfiguration) {
    GConfiguration configuration(198);
    auto* plain = new MPersistentComposite(20);
    plain->AddChild(new GValueAttribute(1, 21));
    auto* inner = new MPersistentComposite(22);
    inner->AddChild(new GValueAttribute(2, 23));
    inner->AddChild(new GValueAttribute(3, 21));
    plain->AddChild(inner);
    configuration.AddChild(new GValueAttribute(4, 23));
    configuration.AddChild(plain);
    configuration.AddChild(SampleTree().release());
    configuration.AddChild(new GValueAttribute(5, 24));
    const SettingsKeyTable table(&configuration, {1, 3, 4, 6, 20, 21, 22, 23, 24, 198});
    for (uint32_t key : {1u, 3u, 4u, 6u, 20u, 21u, 22u, 23u, 24u, 198u}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(table.Find(key), configuration.FindByKey(key));
    }
    EXPECT_EQ(table.ValueOr(23, -1), 4);
    EXPECT_EQ(table.ValueOr(21, -1), 1);
    EXPECT_EQ(table.ValueOr(4, -1), 40);
    EXPECT_EQ(table.Find(198), nullptr);
}

TEST(SettingsKeyTable, FindsNothingInNothingAndALeafFindsOnlyItself) {
    const SettingsKeyTable none(nullptr, {1, 2});
    EXPECT_EQ(none.Find(1), nullptr);
    GValueAttribute leaf(5, 2);
    const SettingsKeyTable table(&leaf, {1, 2});
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_EQ(table.Find(2), &leaf) << "as FindByKey of a leaf answers";
}

// On the small model of the record's tests, and after settings moved about, every key the
// record reads is found where FindByKey finds it.
TEST(SettingsKeyTable, FindsTheRecordsSettingsWhereFindByKeyDoes) {
    recordtest::SmallPrinter printer;
    Owned settings = recordtest::DefaultSettingsOf(printer.Configuration(), recordtest::kA4);
    ASSERT_NE(settings, nullptr);
    const std::vector<uint32_t> keys = {265, 260, 1260, 1261, 291, 258, 261, 323, 324, 902,
                                        294, 296, 298,  350,  351, 253, 292, 249, 325, 911};
    const auto check = [&] {
        const SettingsKeyTable table(settings.get(),
                                     {265, 260, 1260, 1261, 291, 258, 261, 323, 324, 902,
                                      294, 296, 298,  350,  351, 253, 292, 249, 325, 911});
        for (uint32_t key : keys)
            EXPECT_EQ(table.Find(key), settings->FindByKey(key)) << key;
    };
    check();
    // A second resolution ahead of the group's, and the group gone.
    MPersistentObject* first = nullptr;
    for (MPersistentObject* child : ChildrenOf(settings.get()))
        if (!first && child->AsComposite())
            first = child;
    ASSERT_NE(first, nullptr);
    first->AddChild(std::make_unique<GValueAttribute>(300, 323));
    ASSERT_EQ(ValueOr(settings.get(), 323, 0), 300);
    check();
    delete settings->RemoveChildByKey(249);
    check();
}

} // namespace
