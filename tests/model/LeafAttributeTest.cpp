// What every leaf of the settings model shares: its kinds, how it applies itself to a
// pipeline element, its stored form byte for byte in every form, and how a restore treats
// another version or input cut short.
#include "kv/KvFactory.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GDisplayString.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/StoredLeafChecks.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One row per leaf class, fed to every parameterized test below. kinds lists the class's own id
// first, since classId is checked against the front entry.
struct LeafCase {
    const char* name;
    // A sample with values other than the defaults.
    std::function<MPersistentObject*()> make;
    // The stored part of the sample's base class, and the offset of its own version word.
    std::string (*basePart)(const MPersistentObject&);
    // The sample's own fields as they are stored, after its version word.
    std::function<std::string(const MPersistentObject&)> ownFields;
    // The visitor operation its Apply calls, or null when it visits nothing.
    const char* visit;
    std::vector<KvClassId> kinds;
};

// The reference dynamic_cast throws std::bad_cast on a sample that is not flagged, so this base is
// used only for flagged leaves.
std::string flaggedBase(const MPersistentObject& object) {
    return flaggedPart(dynamic_cast<const MFlaggedObject&>(object));
}

// Adds a version word of 1 for the class that sits between the flagged base and the leaf.
std::string graphicBase(const MPersistentObject& object) { return flaggedBase(object) + le32(1); }

// Stored text is a 32-bit byte count followed by the bytes, without a terminator.
std::string text(uint32_t length, const std::string& bytes) { return le32(length) + bytes; }

std::vector<LeafCase> leafCases() {
    return {
        {"GValueAttribute",
         [] { return new GValueAttribute(-2, 253); },
         flaggedBase,
         [](const MPersistentObject&) { return le16(0xFFFE); },
         "VisitValueAttribute",
         {763, 753, 751}},
        {"GValue32Attribute",
         [] { return new GValue32Attribute(0x89ABCDEF, 254); },
         flaggedBase,
         [](const MPersistentObject&) { return le32(0x89ABCDEF); },
         nullptr,
         {789, 753, 751}},
        {"GStringAttribute",
         [] { return new GStringAttribute("Arial", 386); },
         flaggedBase,
         [](const MPersistentObject&) { return text(5, "Arial"); },
         "VisitStringAttribute",
         {776, 753, 751}},
        {"GRangeAttribute",
         [] { return new GRangeAttribute(-10, 300, 5, 42, 269); },
         flaggedBase,
         [](const MPersistentObject&) {
             // The negative bound is stored as its 16-bit two's complement, so -10 becomes 0xFFF6.
             return le16(uint16_t(-10)) + le16(300) + le16(5) + le16(42);
         },
         "VisitRangeAttribute",
         {762, 753, 751}},
        {"GDisplayString",
         [] {
             // A display string is not flagged: its base is the plain object part, and its key is
             // set apart from the constructor.
             auto* name = new GDisplayString(7001, "Tray 1", "TRAYS.DLL");
             name->SetKey(12);
             return name;
         },
         objectPart,
         [](const MPersistentObject&) {
             // The stored order differs from the constructor's: resource name, then text, then
             // number.
             return text(9, "TRAYS.DLL") + text(6, "Tray 1") + le16(7001);
         },
         nullptr,
         {786, 751}},
        {"GDisplayStringAttribute",
         [] { return new GDisplayStringAttribute(13, 7001, "Tray 1", "TRAYS.DLL"); },
         flaggedBase,
         [](const MPersistentObject& object) {
             const GDisplayString& name =
                 dynamic_cast<const GDisplayStringAttribute&>(object).GetDisplayString();
             // The attribute stores its display string as an embedded object: class id, the
             // object's base part, version 1, then the same three fields.
             return le16(GDisplayString::kClassId) + objectPart(name) + le32(1) +
                    text(9, "TRAYS.DLL") + text(6, "Tray 1") + le16(7001);
         },
         nullptr,
         {787, 753, 751}},
        {"GTintaraAttribute",
         [] { return new GTintaraAttribute(295, 1, 2, 3, 4, 5, 250); },
         flaggedBase,
         [](const MPersistentObject&) {
             // Settings held as bytes are stored as 16-bit words; 250 checks a value above 127.
             return le16(1) + le16(2) + le16(3) + le16(4) + le16(5) + le16(250);
         },
         nullptr,
         {792, 753, 751}},
        {"GHalftone",
         [] { return new GHalftone(0x12345, 70); },
         graphicBase,
         [](const MPersistentObject&) { return le32(0x12345); },
         "VisitHalftone",
         {790, 754, 753, 751}},
        {"GColorMap",
         [] { return new GColorMap(-3, 71); },
         graphicBase,
         [](const MPersistentObject&) { return le32(uint32_t(-3)); },
         "VisitColorMap",
         {791, 754, 753, 751}},
    };
}

class LeafAttribute : public testing::TestWithParam<LeafCase> {
protected:
    // Each test gets a fresh sample from make and owns it through the fixture.
    std::unique_ptr<MPersistentObject> sample{GetParam().make()};
};

TEST_P(LeafAttribute, AnswersForItsKindsOnly) {
    for (KvClassId id : GetParam().kinds)
        EXPECT_TRUE(sample->IsClassId(id)) << id;
    const std::vector<KvClassId>& kinds = GetParam().kinds;
    // Only ids outside the row's own kinds must be refused, so 754 is checked as false for
    // GValueAttribute but skipped for GHalftone.
    for (KvClassId id : std::initializer_list<KvClassId>{752, 757, 754, 753, 760}) {
        if (std::find(kinds.begin(), kinds.end(), id) == kinds.end()) {
            EXPECT_FALSE(sample->IsClassId(id)) << id;
        }
    }
    // Both classId and ClassIdOf answer the row's own id, and the factory creates that id and maps
    // it back to the row's name.
    EXPECT_EQ(sample->classId(), GetParam().kinds.front());
    EXPECT_EQ(sample->ClassIdOf(), GetParam().kinds.front());
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(sample->classId()));
    ASSERT_NE(made, nullptr) << "registered with the factory";
    EXPECT_STREQ(KvStringIDForClassId(sample->classId()).data(), GetParam().name);
}

TEST_P(LeafAttribute, AppliesItselfThroughItsOwnVisitorOperation) {
    auto* attribute = dynamic_cast<MFlaggedObject*>(sample.get());
    // A sample that cannot be cast to the flagged base has no Apply. The test then only checks
    // that it does not claim the flagged kind.
    if (!attribute) {
        EXPECT_FALSE(sample->IsClassId(MFlaggedObject::kClassId)) << "only attributes apply";
        return;
    }
    RecordingVisitor visitor;
    // The recording visitor answers 0x8001 for the sample's key, so an answer of 0x8001 shows that
    // Apply passed the visitor's result back.
    visitor.answers[attribute->Key()] = 0x8001;
    const WORD answer = attribute->Apply(&visitor);
    if (GetParam().visit) {
        EXPECT_EQ(answer, 0x8001);
        EXPECT_EQ(visitor.visits,
                  (std::vector<RecordingVisitor::Visit>{{GetParam().visit, attribute}}));
    } else {
        EXPECT_EQ(answer, 0);
        EXPECT_TRUE(visitor.visits.empty());
    }
    EXPECT_EQ(attribute->Flag(), 1) << "a leaf's Apply leaves its flag";
    EXPECT_EQ(attribute->Apply(nullptr), 0);
}

TEST_P(LeafAttribute, StoresItsFieldsAfterItsBaseAndVersion) {
    expectStoredForm(*sample, GetParam().basePart(*sample), GetParam().ownFields(*sample));
}

// Another version of the class's own part, or its own fields cut short, leave the fields
// of the object restored into as they were.
TEST_P(LeafAttribute, KeepsItsFieldsOnAnotherVersionOrShortInput) {
    expectOwnFieldsKeptOnOtherVersionOrShortInput(*sample, GetParam().basePart(*sample),
                                                  GetParam().ownFields(*sample));
}

// Each instance is named after its leaf class, taken from the row's name.
INSTANTIATE_TEST_SUITE_P(Leaves, LeafAttribute, testing::ValuesIn(leafCases()),
                         [](const testing::TestParamInfo<LeafCase>& test) {
                             return std::string(test.param.name);
                         });

} // namespace
