/*
 * Tests GHalftone and GColorMap. Each holds a signed 16-bit value, with defaults of 40 and 15, and
 * compares by class and value but not by key. Translate looks its value up in the list its family
 * keeps in the element's configuration. A lookup that finds no list, no entry, or an entry that is
 * not a value attribute gives 0.
 */
#include "model/GDeviceCodeAttribute.h"
#include "model/GValueAttribute.h"
#include "model/HalftoneColorMapCodes.h"
#include "model/ModelKeys.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentComposite.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(GDeviceCodeAttribute, DefaultsAndComparisonByValueAlone) {
    EXPECT_EQ(GHalftone().GetValue(), 40);
    EXPECT_EQ(GColorMap().GetValue(), 15);
    EXPECT_EQ(GHalftone().Key(), 0u);

    const GHalftone halftone(7, 100);
    EXPECT_TRUE(GHalftone(7, 200).IsSameContents(&halftone)) << "keys take no part";
    EXPECT_FALSE(GHalftone(8, 100).IsSameContents(&halftone));
    const GColorMap colorMap(7, 100);
    EXPECT_FALSE(colorMap.IsSameContents(&halftone));
    EXPECT_FALSE(halftone.IsSameContents(nullptr));

    // Only the low 16 bits are kept, read as signed: 0x12345 keeps 0x2345, and 0x18000 keeps
    // 0x8000, which is -32768.
    EXPECT_EQ(GHalftone(0x12345, 1).GetValue(), 0x2345) << "the low 16 bits";
    EXPECT_EQ(GColorMap(0x18000, 1).GetValue(), -32768);

    GColorMap assigned;
    assigned = colorMap;
    EXPECT_EQ(assigned.Key(), 100u);
    EXPECT_EQ(assigned.SerialNumber(), colorMap.SerialNumber());
    EXPECT_TRUE(assigned.IsSameContents(&colorMap));
}

// An element whose configuration maps halftone 40 to code 7 and 41 to a text, and colour
// map 15 to code -2.
class DeviceCodes : public testing::Test {
protected:
    // The configuration is a composite holding two association lists, told apart by their keys;
    // SetConfiguration hands it to the element.
    DeviceCodes() {
        auto* configuration = new MPersistentComposite(198);
        auto* halftones = new MAssociationList;
        halftones->SetKey(keys::kHalftoneCodes);
        halftones->PutAssociation(Pair(new GValueAttribute(40, 0), new GValueAttribute(7, 0)));
        halftones->PutAssociation(Pair(new GValueAttribute(41, 0), new GStringAttribute("x", 0)));
        auto* colorMaps = new MAssociationList;
        colorMaps->SetKey(keys::kColourMapCodes);
        colorMaps->PutAssociation(Pair(new GValueAttribute(15, 0), new GValueAttribute(-2, 0)));
        configuration->AddChild(halftones);
        configuration->AddChild(colorMaps);
        element.SetConfiguration(configuration);
    }

    // Pairs a key object with its value; the third argument is 0 for every pair here.
    static MPersistentAssociation* Pair(MPersistentObject* key, MPersistentObject* value) {
        return new MPersistentAssociation(key, value, 0);
    }

    RecordingVisitor element;
};

TEST_F(DeviceCodes, TranslateLooksTheValueUpInTheElementsConfiguration) {
    EXPECT_EQ(GHalftone(40, 1).Translate(&element), 7);
    EXPECT_EQ(GColorMap(15, 1).Translate(&element), -2);
    EXPECT_EQ(GetHalftoneCode(&element, 40), 7);
    // 40 is only in the halftone list, so the colour map lookup finds nothing and gives 0.
    EXPECT_EQ(GetColorMapCode(&element, 40), 0) << "each family has its own list";

    EXPECT_EQ(GHalftone(39, 1).Translate(&element), 0) << "no entry";
    EXPECT_EQ(GHalftone(41, 1).Translate(&element), 0) << "an entry that is no value";
    EXPECT_EQ(GHalftone(40, 1).Translate(nullptr), 0);
}

TEST_F(DeviceCodes, TranslateAnswers0WithoutAList) {
    RecordingVisitor bare;
    EXPECT_EQ(GHalftone(40, 1).Translate(&bare), 0) << "no configuration";

    auto* configuration = new MPersistentComposite(198);
    // A plain value under the halftone key stands where the list would be.
    configuration->AddChild(new GValueAttribute(40, keys::kHalftoneCodes));
    bare.SetConfiguration(configuration);
    EXPECT_EQ(GHalftone(40, 1).Translate(&bare), 0) << "the key holds no list";

    // With every child removed, no key holds anything.
    configuration->RemoveAllChildren();
    EXPECT_EQ(GHalftone(40, 1).Translate(&bare), 0);
}

} // namespace
