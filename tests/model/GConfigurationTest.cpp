/*
 * Checks how GConfiguration takes members. A new member equal to one it already holds is deleted
 * instead of added, while nested configurations are always added. A pointer it already holds, or
 * one held by a GCountedPtr, is not deleted. The stored form is the composite's fields followed by
 * a trailing version word that equality ignores.
 */
#include "model/GConfiguration.h"
#include "model/GCapabilities.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Capabilities whose deletion shows.
class TrackedCapabilities : public GCapabilities {
public:
    // Eight bits with the given bit set; the destructor raises the caller's flag, so a test can
    // see whether the configuration deleted the object.
    TrackedCapabilities(uint32_t key, DWORD bit, bool& deleted)
        : GCapabilities(key, 8, bit), deleted_(deleted) {}
    ~TrackedCapabilities() override { deleted_ = true; }

private:
    bool& deleted_;
};

TEST(GConfiguration, DropsMembersEqualToOneItHasButKeepsNestedConfigurations) {
    bool deleted[3] = {};
    GConfiguration configuration(keys::kConfiguration);
    configuration.AddChild(new TrackedCapabilities(135, 1, deleted[0]));
    configuration.AddChild(new TrackedCapabilities(135, 2, deleted[1]));
    // Same key and bit as the first member, so AddChild deletes it and the count stays at 2.
    configuration.AddChild(new TrackedCapabilities(135, 1, deleted[2]));
    EXPECT_EQ(configuration.ChildCount(), 2u);
    EXPECT_FALSE(deleted[0] || deleted[1]);
    EXPECT_TRUE(deleted[2]) << "equal to the first member";

    configuration.AddChild(new GValueAttribute(3, 4)); // any description object
    // The second, equal value attribute is dropped as well, leaving 3.
    configuration.AddChild(new GValueAttribute(3, 4));
    EXPECT_EQ(configuration.ChildCount(), 3u);

    configuration.AddChild(new GConfiguration(7));
    configuration.AddChild(new GConfiguration(7));
    configuration.AddChild(&configuration);
    EXPECT_EQ(configuration.ChildCount(), 5u) << "nested configurations are always added";

    // A member offered again, and an equal object others share, stay alive.
    MPersistentObject* first = configuration.ChildAt(0);
    configuration.AddChild(first);
    EXPECT_EQ(configuration.ChildAt(0), first);
    // Equal to the member built with bit 2 but held by a counted pointer; the test expects it left
    // alone, with a reference word of 0 and the count unchanged.
    GCountedPtr shared(new GCapabilities(135, 8, 2));
    configuration.AddChild(shared.Get());
    EXPECT_EQ(shared->ReferenceWord(), 0);
    configuration.AddChild(nullptr);
    EXPECT_EQ(configuration.ChildCount(), 5u);
    EXPECT_TRUE(configuration.IsClassId(MPersistentComposite::kClassId));
    EXPECT_FALSE(configuration.IsClassId(MFlaggedObject::kClassId)) << "no attribute";
}

TEST(GConfiguration, SavesTheCompositeThenAVersionItDoesNotCompare) {
    GConfiguration configuration(keys::kConfiguration);
    configuration.AddChild(new GCapabilities(135, 10, 9));
    configuration.AddChild(new GConfiguration(3));
    expectCountsMatchSaves(configuration);
    const std::string fields = fieldsOnFile(configuration);
    // The first 20 bytes are the 12-byte object part followed by the 32-bit words 1 and 2.
    EXPECT_EQ(fields.substr(0, 20), objectPart(configuration) + le32(1) + le32(2));
    EXPECT_EQ(fields.substr(fields.size() - 4), le32(1));

    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&configuration)));
        EXPECT_TRUE(configuration.equals(back.get())) << kind.name;
    }

    std::string bytes = savedToFile(&configuration);
    // Overwrites the trailing version word with 7 before restoring.
    bytes.replace(bytes.size() - 4, 4, le32(7));
    std::unique_ptr<KvCollectable> restored(restoredFromBytes(bytes));
    EXPECT_TRUE(configuration.equals(restored.get())) << "the trailing version is not compared";
}

} // namespace
