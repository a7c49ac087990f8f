// A driver data file is outside data: a restored model object says what its own structure
// tells of damage (MPersistentObject::RestoredDamage), and nothing for a sound object. Each
// damaged case is a sound object saved, a few of its bytes changed, and restored, as a
// changed data file would give it, unless the object's own operations can make it.
#include "model/GAttributeComposite.h"
#include "model/GEnumAttribute.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GRangeAttribute.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "persist/MAssociationList.h"

#include "model/ModelKeys.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Owned = std::unique_ptr<MPersistentObject>;

// The object saved on a file, the bytes `from` replaced by `to` (once; they must be there),
// and restored.
Owned Changed(const MPersistentObject& sound, const std::string& from, const std::string& to) {
    std::string bytes = savedToFile(&sound);
    const size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << "the bytes to change are not in the stored form";
    if (at != std::string::npos)
        bytes.replace(at, from.size(), to);
    KvCollectable* restored = nullptr;
    EXPECT_TRUE(restoredFromFile(bytes, restored));
    auto* object = dynamic_cast<MPersistentObject*>(restored);
    if (!object)
        delete restored;
    return Owned(object);
}

GMedia Media(const char* name, SHORT width, SHORT height, WORD id, LONG rotation = 0,
             WORD resolution = 600) {
    return GMedia(name, {width, height}, {SHORT(width - 200), SHORT(height - 200)}, {100, 100},
                  rotation, id, resolution, resolution, keys::kMediaEntry, 0, "", "");
}

GEnumAttribute* Choices() {
    auto* choices = new GEnumAttribute(41);
    for (SHORT value : {SHORT(0x5101), SHORT(0x5102), SHORT(0x5103)})
        choices->AddChild(new GValueAttribute(value, 0));
    choices->SelectNext(); // the second
    return choices;
}

GMediaPool* Pool() {
    auto* pool = new GMediaPool(keys::kMediaPool);
    pool->AddChild(new GMedia(Media("Letter", 5100, 6600, 0x2901)));
    pool->AddChild(new GMedia(Media("Letter", 6600, 5100, 0x2901, 90)));
    pool->AddChild(new GMedia(Media("A4", 4961, 7016, 0x2909)));
    return pool;
}

// A pool with its custom-size limits for 0 degrees at 600 dots per inch, the papers within.
GMediaPool* LimitedPool() {
    GMediaPool* pool = Pool();
    pool->AddChild(new GMedia(Media("Custom (largest)", 5102, 8400, GMediaPool::kLargestCustomId)));
    pool->AddChild(
        new GMedia(Media("Custom (smallest)", 1800, 3000, GMediaPool::kSmallestCustomId)));
    pool->AddChild(new GMedia(Media("Trays (largest)", 5102, 8400, GMediaPool::kLargestByTraysId)));
    // Narrower than the papers: the trays' pair bounds custom sizes only.
    pool->AddChild(
        new GMedia(Media("Trays (smallest)", 3496, 4961, GMediaPool::kSmallestByTraysId)));
    return pool;
}

GState* State() {
    auto* state = new GState(keys::kElementState);
    state->AddChild(new GValueAttribute(1, 0x6A01));
    state->AddChild(new GValueAttribute(1, 0x6A02));
    return state;
}

GResourceMappingList* Mappings() {
    auto* list = new GResourceMappingList(191);
    EXPECT_TRUE(list->AddMapping(new GResourceMapping(0x7B01, 1, 0x4C01)));
    EXPECT_TRUE(list->AddMapping(new GResourceMapping(0x7B02, 9, 0x4C02)));
    return list;
}

MAssociationList* Names() {
    auto* names = new MAssociationList;
    names->SetKey(93);
    for (SHORT number : {SHORT(0x3E01), SHORT(0x3E02)})
        names->PutAssociation(new MPersistentAssociation(new GValueAttribute(number, 0),
                                                         new GValueAttribute(7, 0), 0));
    return names;
}

// An input device of one model, selected, holding one tray setting.
GPaperHandlingDevice* Device() {
    auto* device = new GPaperHandlingDevice("STANDARD INPUT", GPaperHandlingDevice::kInputDevice, 0,
                                            1, GPaperHandlingDevice::kDetectNameInText, 0, 0);
    auto* model = new GAttributeComposite(0);
    model->AddChild(new GValueAttribute(1, 1));
    EXPECT_TRUE(device->AddModel(1, model));
    return device;
}

// The device's stored name and the fields after it: kind, optional, installed, selected id.
std::string DeviceFields(LONG kind, LONG optional, LONG installed, WORD selected) {
    return std::string("STANDARD INPUT") + le32(uint32_t(kind)) + le32(uint32_t(optional)) +
           le32(uint32_t(installed)) + le16(selected);
}

TEST(RestoredDamage, EachModelClassTellsWhatItsOperationsNeverMake) {
    const struct {
        const char* what;
        std::function<Owned()> damaged;
        const char* damage; // empty for a sound object
    } kCases[] = {
        // Ranges: the constructor clamps; a restore takes the stored fields as they come.
        {"a sound range", [] { return Owned(new GRangeAttribute(1, 999, 1, 999, 199)); }, ""},
        {"a value above the maximum",
         [] {
             return Changed(GRangeAttribute(1, 999, 1, 999, 199), le16(999) + le16(1) + le16(999),
                            le16(999) + le16(1) + le16(0x13E7));
         },
         "its value 5095 is outside its range 1 to 999"},
        {"a maximum below the minimum",
         [] {
             return Changed(GRangeAttribute(10, 20, 1, 15, 199), le16(10) + le16(20),
                            le16(10) + le16(4));
         },
         "its maximum 4 is below its minimum 10"},
        {"a bound moved past the value",
         [] {
             auto range = std::make_unique<GRangeAttribute>(1, 999, 1, 999, 199);
             range->SetMaximum(99);
             return Owned(range.release());
         },
         "its value 999 is outside its range 1 to 99"},
        // Enumerations: the stored selection is a reference back to an option.
        {"a sound enumeration", [] { return Owned(Choices()); }, ""},
        {"a selection that is none of the options",
         [] {
             const std::unique_ptr<GEnumAttribute> sound(Choices());
             // The selection, a reference to the third object of the graph (the second
             // option), turned into one to the nil object.
             return Changed(*sound, le16(0xFFFF) + le32(3), le16(0xFFFF) + le32(0));
         },
         "none of its 3 options is selected"},
        {"two options the same",
         [] {
             const std::unique_ptr<GEnumAttribute> sound(Choices());
             return Changed(*sound, le16(0x5103), le16(0x5101));
         },
         "its options 1 and 3 are the same"},
        {"an option class that is not the options'",
         [] {
             const std::unique_ptr<GEnumAttribute> sound(Choices());
             const std::string selection = le16(0xFFFF) + le32(3);
             return Changed(*sound, selection + le16(GValueAttribute::kClassId),
                            selection + le16(GValueAttribute::kClassId + 1));
         },
         "its option 1 is of class 763, not of its options' class 764"},
        // Media: sizes, printable area, rotation and resolution.
        {"a sound media", [] { return Owned(new GMedia(Media("A4", 4961, 7016, 9))); }, ""},
        {"a paper of no width", [] { return Owned(new GMedia(Media("A4", 0, 7016, 9))); },
         "its paper is 0 by 7016"},
        {"a printable area past the paper",
         [] { return Changed(GMedia(Media("A4", 4961, 7016, 9)), le16(4961), le16(4705)); },
         "its printable area of 4761 by 6816 at 100 by 100 is not on its paper of 4705 by 7016"},
        {"a rotation of no quarter turn",
         [] { return Owned(new GMedia(Media("A4", 4961, 7016, 9, 91))); },
         "its rotation is 91 degrees"},
        {"a resolution of 0", [] { return Owned(new GMedia(Media("A4", 4961, 7016, 9, 0, 0))); },
         "its resolution is 0 by 0"},
        // Media pools: one media per id, rotation and resolution.
        {"a sound media pool", [] { return Owned(Pool()); }, ""},
        {"two media of one id",
         [] {
             const std::unique_ptr<GMediaPool> sound(Pool());
             return Changed(*sound, le16(0x2909), le16(0x2901));
         },
         "two of its media have the id 10497 for 0 degrees and 600 by 600 dots per inch"},
        // Custom-size limits: the smallest within the largest, every paper between them.
        {"a sound pool with custom-size limits", [] { return Owned(LimitedPool()); }, ""},
        {"a smallest custom size wider than the largest",
         [] {
             const std::unique_ptr<GMediaPool> sound(LimitedPool());
             // One bit of the smallest size's width, as in a flipped data file.
             return Changed(*sound, le16(1800) + le16(3000), le16(1800 | 0x4000) + le16(3000));
         },
         "its smallest custom size of 18184 by 3000 is wider or longer than its largest of 5102 "
         "by 8400, for 0 degrees and 600 by 600 dots per inch"},
        {"the trays' smallest custom size longer than their largest",
         [] {
             const std::unique_ptr<GMediaPool> sound(LimitedPool());
             return Changed(*sound, le16(3496) + le16(4961), le16(3496) + le16(8401));
         },
         "its smallest custom size of the trays of 3496 by 8401 is wider or longer than its "
         "largest of 5102 by 8400, for 0 degrees and 600 by 600 dots per inch"},
        {"a largest custom size shorter than a paper",
         [] {
             const std::unique_ptr<GMediaPool> sound(LimitedPool());
             return Changed(*sound, le16(5102) + le16(8400) + le16(4902) + le16(8200),
                            le16(5102) + le16(7000) + le16(4902) + le16(6800));
         },
         "its paper 10505 of 4961 by 7016 lies outside its custom sizes from 1800 by 3000 to "
         "5102 by 7000, for 0 degrees and 600 by 600 dots per inch"},
        // States: one attribute per family and key.
        {"a sound state", [] { return Owned(State()); }, ""},
        {"two settings under one key",
         [] {
             const std::unique_ptr<GState> sound(State());
             return Changed(*sound, le32(0x6A02), le32(0x6A01));
         },
         "it holds two settings of class 763 under key 27137"},
        // Resource mappings: internal ids and string ids are unique.
        {"sound mappings", [] { return Owned(Mappings()); }, ""},
        {"two mappings of one internal id",
         [] {
             const std::unique_ptr<GResourceMappingList> sound(Mappings());
             return Changed(*sound, le16(0x4C02), le16(0x4C01));
         },
         "two of its mappings have the internal id 19457"},
        {"two mappings of one string id",
         [] {
             const std::unique_ptr<GResourceMappingList> sound(Mappings());
             return Changed(*sound, le32(0x7B02), le32(0x7B01));
         },
         "two of its mappings have the string id 31489"},
        // Paper-handling devices: a kind, installed when not optional, a model selected.
        {"a sound device", [] { return Owned(Device()); }, ""},
        {"a device of no kind",
         [] {
             const std::unique_ptr<GPaperHandlingDevice> sound(Device());
             return Changed(*sound, DeviceFields(0, 0, 1, 1), DeviceFields(4, 0, 1, 1));
         },
         "its kind is 4, neither input (0) nor output (1)"},
        {"a device neither optional nor installed",
         [] {
             const std::unique_ptr<GPaperHandlingDevice> sound(Device());
             return Changed(*sound, DeviceFields(0, 0, 1, 1), DeviceFields(0, 0, 0, 1));
         },
         "it is not optional, yet not installed"},
        {"a selected model the device does not hold",
         [] {
             const std::unique_ptr<GPaperHandlingDevice> sound(Device());
             return Changed(*sound, DeviceFields(0, 0, 1, 1), DeviceFields(0, 0, 1, 3));
         },
         "its selected model 3 is none of its models"},
        {"no model selected",
         [] {
             const std::unique_ptr<GPaperHandlingDevice> sound(Device());
             return Changed(*sound, DeviceFields(0, 0, 1, 1), DeviceFields(0, 0, 1, 0));
         },
         "none of its models is selected"},
        // Association lists: a key is found once.
        {"a sound association list", [] { return Owned(Names()); }, ""},
        {"two associations of one key",
         [] {
             const std::unique_ptr<MAssociationList> sound(Names());
             return Changed(*sound, le16(0x3E02), le16(0x3E01));
         },
         "its associations 1 and 2 have the same key"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const Owned object = c.damaged();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->RestoredDamage(), c.damage);
        if (*c.damage) {
            EXPECT_NE(FindDamage(*object).find(c.damage), std::string::npos) << FindDamage(*object);
        } else {
            EXPECT_EQ(FindDamage(*object), "");
        }
    }
}

// The walk finds a damaged object wherever it sits, names it with its class and key and the
// keys of the objects above it, and reaches each object once.
TEST(RestoredDamage, FindDamageNamesTheObjectAndWhereItSits) {
    auto damaged = std::make_unique<GRangeAttribute>(1, 999, 1, 999, 199);
    damaged->SetMaximum(99);
    GState root(0);
    auto* group = new GState(198);
    group->AddChild(new GValueAttribute(1, 7));
    auto* inner = new GState(359);
    inner->AddChild(damaged.release());
    group->AddChild(inner);
    root.AddChild(group);
    EXPECT_EQ(FindDamage(root), "the GRangeAttribute under key 199 (in 359, 198): its value 999 "
                                "is outside its range 1 to 99");
    EXPECT_EQ(FindDamage(*group->FindByKey(7)), "");

    // A device's models are no children of it, and are checked all the same.
    const std::unique_ptr<GPaperHandlingDevice> device(Device());
    auto* model = new GAttributeComposite(0);
    auto* capacity = new GRangeAttribute(0, 500, 1, 250, 77);
    capacity->SetMinimum(300);
    model->AddChild(capacity);
    ASSERT_TRUE(device->AddModel(2, model));
    EXPECT_EQ(FindDamage(*device), "the GRangeAttribute under key 77 (in 0): its value 250 is "
                                   "outside its range 300 to 500");
}

} // namespace
