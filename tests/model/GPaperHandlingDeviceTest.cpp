/*
 * Exercises GPaperHandlingDevice, an attribute that holds a table of models keyed by 16-bit ids, a
 * selected model id, and its own name, kind, optional, installed and detection fields. AddModel
 * and RemoveModel move models in and out of the table, and ReferenceWord shows how they are
 * shared: a model held by one device reads 0, one held by a device and its copy reads 1. The
 * selected model decides which children NewChildIterator walks and which count
 * SelectedModelChildCount gives. Later tests build stored bytes by hand to fix the field layout
 * and how readFieldsFromFile treats other versions, repeated ids, nil models and counts beyond the
 * input.
 */
#include "model/GPaperHandlingDevice.h"
#include "kv/KvFactory.h"
#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "persist/MChildIterator.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<WORD>;

// Returns the model ids in the order the table keeps them, which is also the order the models are
// stored on file and the order a new selection is taken from.
Ids listed(const GPaperHandlingDevice& device) {
    Ids ids;
    ids.push_back(0xDEAD); // ListModels empties the list first
    device.ListModels(ids);
    return ids;
}

// A model of an output device: bins with ids first, first + 1, ...
GAttributeComposite* binModel(uint32_t bins, WORD first = 41) {
    // Returned raw: the caller hands it to a device or composite, which then holds it.
    auto* model = new GAttributeComposite(0);
    for (uint32_t i = 0; i < bins; ++i)
        model->AddChild(new GBin("Bin", WORD(first + i), 91));
    return model;
}

// The standard output device used by most tests; its name and display text are both Stacker.
GPaperHandlingDevice stacker() {
    return GPaperHandlingDevice(7201, "Stacker", GPaperHandlingDevice::kOutputDevice, 1, 1,
                                GPaperHandlingDevice::kDetectNameEquals, 0, "Stacker",
                                "DEVICES.DLL", 90);
}

// Stored form of a string: a 32-bit length, then the bytes with no terminator.
std::string text(const KvCString& value) {
    return le32(value.length()) + std::string(value.data(), value.length());
}

// Stored form of an object held by another: its 16-bit class id, then its fields.
std::string graphOf(const MPersistentObject& object) {
    return le16(object.classId()) + fieldsOnFile(object);
}

TEST(GPaperHandlingDevice, KeepsModelsInBucketOrderAndSelectsTheFirstAdded) {
    GPaperHandlingDevice device;
    // With no models the selection is 0.
    EXPECT_EQ(device.GetSelectedModel(), 0);
    for (WORD id : std::initializer_list<WORD>{17, 2, 1})
        EXPECT_TRUE(device.AddModel(id, binModel(1)));
    // The first added model is selected; adding 2 and 1 afterwards leaves the selection alone.
    EXPECT_EQ(device.GetSelectedModel(), 17);
    // ListModels walks bucket by bucket, and within a bucket in order of adding, so 17 comes
    // before 1 although 1 is smaller.
    EXPECT_EQ(listed(device), (Ids{17, 1, 2})) << "bucket 1 holds 17 then 1, bucket 2 holds 2";
    EXPECT_EQ(device.GetModelCount(), 3u);
    EXPECT_TRUE(device.HasModel(2));
    EXPECT_FALSE(device.HasModel(33));
    EXPECT_EQ(device.GetModel(33), nullptr);

    EXPECT_TRUE(device.SelectModel(2));
    EXPECT_EQ(device.GetSelectedModel(), 2);
    // Selecting an id not in the table fails and keeps the current selection.
    EXPECT_FALSE(device.SelectModel(33));
    EXPECT_EQ(device.GetSelectedModel(), 2);
}

TEST(GPaperHandlingDevice, ReAddingAnIdReplacesItsModelAndMovesItLast) {
    bool firstDeleted = false, othersDeleted = false;
    GPaperHandlingDevice device;
    // NotAnAttribute sets its flag when deleted, so the flags show which models the device
    // destroyed.
    EXPECT_TRUE(device.AddModel(17, new NotAnAttribute(firstDeleted)));
    EXPECT_TRUE(device.AddModel(1, new NotAnAttribute(othersDeleted)));
    EXPECT_TRUE(device.AddModel(33, new NotAnAttribute(othersDeleted)));
    auto* replacement = binModel(2);
    // Re-adding id 17 deletes the model it held and moves 17 to the end of the order; the
    // selection stays on 17 and now means the replacement.
    EXPECT_TRUE(device.AddModel(17, replacement));
    EXPECT_TRUE(firstDeleted) << "the table held the old model's last reference";
    EXPECT_EQ(listed(device), (Ids{1, 33, 17}));
    EXPECT_EQ(device.GetModelCount(), 3u);
    EXPECT_EQ(device.GetSelectedModel(), 17);
    EXPECT_EQ(device.GetModel(17), replacement);

    // The model already held under the id survives being added again.
    EXPECT_TRUE(device.AddModel(17, replacement));
    EXPECT_EQ(device.GetModel(17), replacement);
    // Adding the held model again leaves its ReferenceWord at 0, the value for a model held by one
    // device, and its two children stay.
    EXPECT_EQ(replacement->ReferenceWord(), 0);
    EXPECT_EQ(replacement->ChildCount(), 2u);
    // The models under ids 1 and 33 are not deleted by the replacement.
    EXPECT_FALSE(othersDeleted);
}

TEST(GPaperHandlingDevice, RefusesANullModelAndItself) {
    GPaperHandlingDevice device;
    // Both refusals leave the table empty and the selection at 0.
    EXPECT_FALSE(device.AddModel(3, nullptr));
    EXPECT_FALSE(device.AddModel(4, &device));
    EXPECT_EQ(device.GetModelCount(), 0u);
    EXPECT_EQ(device.GetSelectedModel(), 0);
    EXPECT_EQ(listed(device), Ids{});
    // The refused self-add took no reference to the device, so its ReferenceWord stays -1.
    EXPECT_EQ(device.ReferenceWord(), -1);
}

TEST(GPaperHandlingDevice, SelectsTheFirstRemainingModelWhenTheSelectedGoes) {
    GPaperHandlingDevice device;
    auto* five = binModel(1);
    EXPECT_TRUE(device.AddModel(5, five));
    EXPECT_TRUE(device.AddModel(2, binModel(1)));
    EXPECT_TRUE(device.AddModel(17, binModel(1)));
    EXPECT_TRUE(device.AddModel(1, binModel(1)));

    // Removing an unknown id returns nullptr and leaves the four models.
    EXPECT_EQ(device.RemoveModel(33), nullptr);
    EXPECT_EQ(device.GetModelCount(), 4u);

    // When the table held the model alone, removal returns the model itself with ReferenceWord
    // back at -1, and the caller now owns it.
    std::unique_ptr<MPersistentObject> removed(device.RemoveModel(5));
    EXPECT_EQ(removed.get(), five) << "the table held its only reference";
    EXPECT_EQ(removed->ReferenceWord(), -1);
    // The remaining ids 2, 17 and 1 list as 17, 1, 2, so the new selection is 17.
    EXPECT_EQ(device.GetSelectedModel(), 17) << "bucket 1 holds 17 before 1";

    // Each temporary unique_ptr deletes the removed model at once.
    std::unique_ptr<MPersistentObject>(device.RemoveModel(1));
    EXPECT_EQ(device.GetSelectedModel(), 17) << "an unselected removal keeps the selection";
    std::unique_ptr<MPersistentObject>(device.RemoveModel(17));
    EXPECT_EQ(device.GetSelectedModel(), 2);
    std::unique_ptr<MPersistentObject>(device.RemoveModel(2));
    EXPECT_EQ(device.GetSelectedModel(), 0);
    EXPECT_EQ(device.GetModelCount(), 0u);
}

TEST(GPaperHandlingDevice, CopiesShareTheModelsAndRemovalHandsOutACopyOfAShared) {
    auto device = std::make_unique<GPaperHandlingDevice>(stacker());
    auto* model = binModel(3);
    EXPECT_TRUE(device->AddModel(7, model));
    // The copy holds the same model pointers, which raises the model's ReferenceWord to 1.
    const GPaperHandlingDevice copy(*device);
    EXPECT_TRUE(copy.IsSameContents(device.get()));
    EXPECT_EQ(copy.SerialNumber(), device->SerialNumber());
    EXPECT_EQ(copy.GetModel(7), model);
    EXPECT_EQ(model->ReferenceWord(), 1);

    // Removing a shared model returns a copy with equal contents and only drops the reference, so
    // the other device keeps the original.
    std::unique_ptr<MPersistentObject> removed(device->RemoveModel(7));
    EXPECT_NE(removed.get(), model);
    EXPECT_TRUE(removed->IsSameContents(model));
    EXPECT_EQ(model->ReferenceWord(), 0);
    // Destroying the first device leaves the shared model and its three children to the copy.
    device.reset();
    EXPECT_EQ(copy.GetModel(7)->ChildCount(), 3u);
}

TEST(GPaperHandlingDevice, AnInstalledDeviceThatIsNotOptionalStaysInstalled) {
    const GPaperHandlingDevice made;
    // A default device is optional, not installed, an input device, with detect mode and detect
    // model 0.
    EXPECT_TRUE(made.IsOptional());
    EXPECT_FALSE(made.IsInstalled());
    EXPECT_EQ(made.GetKind(), GPaperHandlingDevice::kInputDevice);
    EXPECT_EQ(made.GetDetectMode(), 0);
    EXPECT_EQ(made.GetDetectModel(), 0);
    EXPECT_EQ(made.Key(), 0u);

    GPaperHandlingDevice builtIn("Main", 0, 0, 0, 0, 0, 90);
    // A device made not optional reports installed whatever its installed flag says.
    EXPECT_TRUE(builtIn.IsInstalled()) << "made not optional and not installed";
    // SetInstalled refuses a change on a device that is not optional and returns false.
    EXPECT_FALSE(builtIn.SetInstalled(0));
    EXPECT_TRUE(builtIn.IsInstalled());

    GPaperHandlingDevice feeder("Feeder", 0, 1, 0, 0, 0, 90);
    EXPECT_FALSE(feeder.IsInstalled());
    EXPECT_TRUE(feeder.SetInstalled(1));
    EXPECT_TRUE(feeder.IsInstalled());
    EXPECT_TRUE(feeder.SetInstalled(0));
    EXPECT_FALSE(feeder.IsInstalled());
    // Making the feeder not optional makes it report installed; making it optional again keeps
    // that state.
    feeder.SetOptional(0);
    EXPECT_FALSE(feeder.IsOptional());
    EXPECT_TRUE(feeder.IsInstalled());
    feeder.SetOptional(1);
    EXPECT_TRUE(feeder.IsInstalled()) << "made optional again, it stays as it was";

    // Both detect setters return the previous value.
    EXPECT_EQ(feeder.SetDetectMode(GPaperHandlingDevice::kDetectByModel), 0);
    EXPECT_EQ(feeder.SetDetectMode(2), GPaperHandlingDevice::kDetectByModel);
    EXPECT_EQ(feeder.SetDetectModel(1), 0);
    EXPECT_EQ(feeder.SetDetectModel(0), 1);
}

TEST(GPaperHandlingDevice, CountsTheChildrenOfItsModels) {
    GPaperHandlingDevice device = stacker();
    // With no models every count is 0.
    EXPECT_EQ(device.GetMinChildCount(), 0u);
    EXPECT_EQ(device.GetMaxChildCount(), 0u);
    EXPECT_EQ(device.SelectedModelChildCount(), 0u);
    EXPECT_TRUE(device.AddModel(4, binModel(0)));
    EXPECT_EQ(device.GetMinChildCount(), 0u) << "only models without children";
    EXPECT_EQ(device.GetMaxChildCount(), 0u);
    EXPECT_TRUE(device.AddModel(3, binModel(5)));
    EXPECT_TRUE(device.AddModel(20, binModel(2)));
    // Min and max are taken over models that have children; with models of 0, 5 and 2 children,
    // min is 2 and max is 5.
    EXPECT_EQ(device.GetMinChildCount(), 2u) << "models without children are passed over";
    EXPECT_EQ(device.GetMaxChildCount(), 5u);
    // Model 4 was added first and so is selected; it has no children.
    EXPECT_EQ(device.SelectedModelChildCount(), 0u) << "model 4 is selected";
    EXPECT_TRUE(device.SelectModel(3));
    EXPECT_EQ(device.SelectedModelChildCount(), 5u);
}

std::vector<WORD> iteratedBinIds(GPaperHandlingDevice& device) {
    // Advance is called before each Current, and the loop ends when it returns false; the
    // reference dynamic_cast throws if a child is not a GBin.
    std::unique_ptr<MChildIterator> children(device.NewChildIterator());
    std::vector<WORD> ids;
    while (children->Advance())
        ids.push_back(dynamic_cast<GBin&>(*children->Current()).GetBinId());
    return ids;
}

TEST(GPaperHandlingDevice, IteratesTheChildrenOfTheSelectedModel) {
    GPaperHandlingDevice device = stacker();
    EXPECT_EQ(iteratedBinIds(device), std::vector<WORD>{}) << "no model";
    EXPECT_TRUE(device.AddModel(1, binModel(2, 41)));
    EXPECT_TRUE(device.AddModel(2, binModel(3, 50)));
    // Model 1 is selected as the first added, so its bins 41 and 42 are walked.
    EXPECT_EQ(iteratedBinIds(device), (std::vector<WORD>{41, 42}));
    EXPECT_TRUE(device.SelectModel(2));
    EXPECT_EQ(iteratedBinIds(device), (std::vector<WORD>{50, 51, 52}));

    // A stored selection that names no model of the table.
    GPaperHandlingDevice stray = stacker();
    // Hand-built version 2 fields: name, three 32-bit fields, selected id 9, a model count of 0,
    // then the two trailing 32-bit fields and the display string.
    const std::string bytes = flaggedPart(stray) + le32(2) + text(stray.GetName()) + le32(1) +
                              le32(1) + le32(1) + le16(9) + le32(0) + le32(2) + le32(0) +
                              graphOf(stray.GetDisplayString());
    withFile(bytes, [&stray](KvBinaryFile& file) { stray.readFieldsFromFile(file); });
    // The stored selection is kept although no model has id 9; iteration and child count then find
    // nothing.
    EXPECT_EQ(stray.GetSelectedModel(), 9);
    EXPECT_EQ(iteratedBinIds(stray), std::vector<WORD>{});
    EXPECT_EQ(stray.SelectedModelChildCount(), 0u);
}

TEST(GPaperHandlingDevice, StoresEachModelAfterItsIdAndCountsTheDisplayNameAsAGraph) {
    GPaperHandlingDevice device = stacker();
    auto* first = binModel(1, 41);
    auto* second = binModel(2, 60);
    // 18 is added first and becomes the selection, but the table lists 1 before 18.
    EXPECT_TRUE(device.AddModel(18, second));
    EXPECT_TRUE(device.AddModel(1, first));
    // Flagged part, version 2, name, three 32-bit fields, selected id 18, model count 2, each
    // model as its id then its graph in table order, two 32-bit fields, then the display string as
    // a graph.
    const std::string expected = flaggedPart(device) + le32(2) + text("Stacker") + le32(1) +
                                 le32(1) + le32(1) + le16(18) + le32(2) + le16(1) +
                                 graphOf(*first) + le16(18) + graphOf(*second) + le32(2) + le32(0) +
                                 graphOf(device.GetDisplayString());
    EXPECT_EQ(fieldsOnFile(device), expected);
    expectCountsMatchSaves(device);
    // Each model and the display name with its 2-byte class tag.
    EXPECT_EQ(device.storedByteCount(), 20 + 7 + 26 + (2 + 2 + first->storedByteCount()) +
                                            (2 + 2 + second->storedByteCount()) + 8 +
                                            (2 + device.GetDisplayString().storedByteCount()));

    std::unique_ptr<GPaperHandlingDevice> restored = roundTrip(device);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsSameContents(&device));
    // The restored table lists the ids in the same order as the saved one.
    EXPECT_EQ(listed(*restored), (Ids{1, 18}));
    EXPECT_TRUE(restored->GetModel(18)->IsSameContents(second));
    EXPECT_TRUE(restored->GetModel(1)->IsSameContents(first));
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&device)));
        auto* typed = dynamic_cast<GPaperHandlingDevice*>(back.get());
        ASSERT_NE(typed, nullptr) << kind.name;
        EXPECT_TRUE(typed->IsSameContents(&device)) << kind.name;
        // Selection 18 survives every stream kind, so the walk gives the second model's bins 60
        // and 61.
        EXPECT_EQ(iteratedBinIds(*typed), (std::vector<WORD>{60, 61})) << kind.name;
    }
}

// Two devices that share a model (a device and its copy) restore sharing it again.
TEST(GPaperHandlingDevice, ModelsSharedInOneSaveComeBackShared) {
    GAttributeComposite devices(90);
    auto* device = new GPaperHandlingDevice(stacker());
    EXPECT_TRUE(device->AddModel(1, binModel(2)));
    devices.AddChild(device);
    // The copy shares the model, so this one save meets it through both devices.
    devices.AddChild(new GPaperHandlingDevice(*device));
    expectCountsMatchSaves(devices);
    std::unique_ptr<GAttributeComposite> restored = roundTrip(devices);
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->ChildCount(), 2u);
    auto* first = dynamic_cast<GPaperHandlingDevice*>(restored->ChildAt(0));
    auto* second = dynamic_cast<GPaperHandlingDevice*>(restored->ChildAt(1));
    ASSERT_TRUE(first && second);
    // After the restore both devices point to one model whose ReferenceWord is 1, as before
    // saving.
    EXPECT_EQ(first->GetModel(1), second->GetModel(1));
    EXPECT_EQ(first->GetModel(1)->ReferenceWord(), 1);
}

// The stored fields of stacker() up to its selected id, then a model count.
std::string headWithCount(const GPaperHandlingDevice& device, uint32_t count, ULONG version = 2) {
    // Selected id 1 and the given count end the head; callers append the models and what follows
    // them.
    return flaggedPart(device) + le32(version) + text(device.GetName()) + le32(1) + le32(1) +
           le32(1) + le16(1) + le32(count);
}

// A restore enters each model as found, so an id met twice keeps its first place and its
// last model; a nil model is left out, and the count saved again is that of the models.
TEST(GPaperHandlingDevice, RestoresRepeatedIdsInPlaceAndLeavesNilModelsOut) {
    const GPaperHandlingDevice layout = stacker();
    GAttributeComposite a(1), b(2), c(3);
    // Four entries: id 1 with a, id 17 with b, id 3 with a nil model, and id 1 again with c; then
    // a detect mode of 2, a 0 field and the display string.
    const std::string bytes = headWithCount(layout, 4) + le16(1) + graphOf(a) + le16(17) +
                              graphOf(b) + le16(3) + le16(0xFFFF) + le32(0) + le16(1) + graphOf(c) +
                              le32(2) + le32(0) + graphOf(layout.GetDisplayString());
    GPaperHandlingDevice device;
    // Model 5 is there before the restore to show that the restore empties the table first.
    EXPECT_TRUE(device.AddModel(5, binModel(1)));
    withFile(bytes, [&device](KvBinaryFile& file) { device.readFieldsFromFile(file); });
    EXPECT_EQ(listed(device), (Ids{1, 17})) << "model 5 went with the restore";
    EXPECT_EQ(device.GetModelCount(), 2u);
    // Id 1 keeps its first place but holds c, whose key is 3, the last model met for it.
    EXPECT_EQ(device.GetModel(1)->Key(), 3u);
    EXPECT_EQ(device.GetModel(17)->Key(), 2u);
    EXPECT_EQ(device.GetSelectedModel(), 1) << "the stored selection";
    EXPECT_EQ(device.GetDetectMode(), 2);

    const std::string saved = fieldsOnFile(device);
    // Saving again writes 2, the count of models held, not the stored 4.
    EXPECT_EQ(saved.substr(0, headWithCount(layout, 2).size()), headWithCount(layout, 2));
    std::unique_ptr<GPaperHandlingDevice> again = roundTrip(device);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsSameContents(&device));
    // The right display text after another round trip shows every field was read at its place.
    EXPECT_EQ(again->GetDisplayString().GetDefaultText(), "Stacker") << "nothing misaligned";
}

TEST(GPaperHandlingDevice, VersionOneDetectsByNameAndByModelWithTwoModelsOrMore) {
    const GPaperHandlingDevice layout = stacker();
    const GAttributeComposite model(4);
    // Version 1 data ends after the models: no trailing fields or display string follow.
    for (uint32_t models : {0u, 1u, 2u, 3u}) {
        std::string bytes = headWithCount(layout, models, 1);
        for (uint32_t i = 0; i < models; ++i)
            bytes += le16(WORD(i + 1)) + graphOf(model);
        // The device starts with another name, other detect fields and other display text, so the
        // test can see which fields a version 1 restore sets.
        GPaperHandlingDevice device(2, "old", 0, 1, 0, 3, 1, "kept", nullptr, 0);
        withFile(bytes, [&device](KvBinaryFile& file) { device.readFieldsFromFile(file); });
        EXPECT_EQ(device.GetModelCount(), models);
        EXPECT_EQ(device.GetName(), "Stacker");
        // Version 1 sets detect mode to kDetectNameInText and detect model to 1 for two models or
        // more, else 0, and keeps the display text.
        EXPECT_EQ(device.GetDetectMode(), GPaperHandlingDevice::kDetectNameInText) << models;
        EXPECT_EQ(device.GetDetectModel(), models >= 2 ? 1 : 0) << models;
        EXPECT_EQ(device.GetDisplayString().GetDefaultText(), "kept");
    }
}

TEST(GPaperHandlingDevice, LeavesALaterVersionUnreadAfterItsVersionWord) {
    const GPaperHandlingDevice layout = stacker();
    GPaperHandlingDevice device(2, "Feeder", 0, 1, 1, 3, 1, "Feeder", nullptr, 7);
    EXPECT_TRUE(device.AddModel(3, binModel(1)));
    const GPaperHandlingDevice before(device);
    // Version 3, with the trailing fields present.
    const std::string bytes =
        headWithCount(layout, 0, 3) + le32(2) + le32(0) + graphOf(layout.GetDisplayString());
    withFile(bytes, [&device](KvBinaryFile& file) { device.readFieldsFromFile(file); });
    // The base part before the version word is read, so the key changes; putting the old key back
    // shows nothing else did.
    EXPECT_EQ(device.Key(), layout.Key()) << "the base part is read";
    device.SetKey(before.Key());
    EXPECT_TRUE(device.IsSameContents(&before));
    // The same model pointer shows the table was not cleared.
    EXPECT_EQ(device.GetModel(3), before.GetModel(3));
}

// A stored count promises nothing: the restore reads models while the input lasts.
TEST(GPaperHandlingDevice, AStoredCountIsBoundedByTheInput) {
    const GPaperHandlingDevice layout = stacker();
    const GAttributeComposite model(4);
    // A count of 0xFFFFFFFF, but one model in the bytes.
    const std::string bytes = headWithCount(layout, 0xFFFFFFFF) + le16(1) + graphOf(model);
    GPaperHandlingDevice device;
    withFile(bytes, [&device](KvBinaryFile& file) { device.readFieldsFromFile(file); });
    // Reading stops at the end of the input with the one model read.
    EXPECT_EQ(listed(device), Ids{1});
    // After the short read, the stored byte count still matches what a save writes.
    expectCountsMatchSaves(device);
}

TEST(GPaperHandlingDevice, ComparesItsOwnFieldsAndTheNumberOfModelsOnly) {
    GPaperHandlingDevice device = stacker();
    EXPECT_TRUE(device.AddModel(1, binModel(1)));
    EXPECT_TRUE(device.AddModel(2, binModel(1)));
    GPaperHandlingDevice other = stacker();
    // A different serial number and models with other child counts still compare equal; the number
    // of models is compared, not the models.
    other.SetSerialNumber(device.SerialNumber() + 1);
    EXPECT_TRUE(other.AddModel(1, binModel(4)));
    EXPECT_TRUE(other.AddModel(2, binModel(0)));
    EXPECT_TRUE(other.IsSameContents(&device)) << "the models themselves are not compared";

    // Each change is applied to a fresh copy of device and must by itself make the contents
    // differ.
    const std::function<void(GPaperHandlingDevice&)> changes[] = {
        [](GPaperHandlingDevice& d) { d.SetKey(91); },
        [](GPaperHandlingDevice& d) { d.SetOptional(0); },
        [](GPaperHandlingDevice& d) { EXPECT_TRUE(d.SetInstalled(0)); },
        [](GPaperHandlingDevice& d) { d.SetDetectMode(3); },
        [](GPaperHandlingDevice& d) { d.SetDetectModel(1); },
        [](GPaperHandlingDevice& d) { d.SetDisplayString(GDisplayString(7202, "Stacker", "")); },
        [](GPaperHandlingDevice& d) { EXPECT_TRUE(d.SelectModel(2)); },
        [](GPaperHandlingDevice& d) { EXPECT_TRUE(d.AddModel(3, binModel(1))); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        GPaperHandlingDevice changed = device;
        changes[i](changed);
        EXPECT_FALSE(changed.IsSameContents(&device)) << "change " << i;
    }
    // With the seven-argument constructor, a different name, or 0 instead of 1 as the first
    // numeric argument, also makes contents differ.
    const GPaperHandlingDevice renamed("Stacker2", 1, 1, 1, 2, 0, 90);
    const GPaperHandlingDevice input("Stacker", 0, 1, 1, 2, 0, 90);
    const GPaperHandlingDevice plain("Stacker", 1, 1, 1, 2, 0, 90);
    EXPECT_FALSE(renamed.IsSameContents(&plain));
    EXPECT_FALSE(input.IsSameContents(&plain));
}

TEST(GPaperHandlingDevice, IsARegisteredAttributeThatVisitsNothing) {
    GPaperHandlingDevice device = stacker();
    // 1010 is the device's own id; 753 and 751 are also accepted, while 1001, 1009, 757 and 752
    // are not.
    for (KvClassId id : std::initializer_list<KvClassId>{1010, 753, 751})
        EXPECT_TRUE(device.IsClassId(id)) << id;
    for (KvClassId id : std::initializer_list<KvClassId>{1001, 1009, 757, 752})
        EXPECT_FALSE(device.IsClassId(id)) << id;
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(1010));
    ASSERT_NE(dynamic_cast<GPaperHandlingDevice*>(made.get()), nullptr);
    EXPECT_STREQ(KvStringIDForClassId(1010).data(), "GPaperHandlingDevice");

    RecordingVisitor visitor;
    // Apply returns 1 and records no visit.
    EXPECT_EQ(device.Apply(&visitor), 1);
    EXPECT_TRUE(visitor.visits.empty());

    GAttributeComposite capabilities(90);
    // A GAttributeComposite takes the device as a child.
    capabilities.AddChild(new GPaperHandlingDevice(device));
    EXPECT_EQ(capabilities.ChildCount(), 1u) << "accepted as an attribute";
}

} // namespace
