// The reference printer's driver data files as the build makes them, restored the way the
// driver server restores a printer's stored model: one object graph from a plain binary
// stream, out of whose root the parts 353, 191, 84 and 194 are taken.
#include "reference/ReferencePrinter.h"
#include "model/ModelKeys.h"

#include "graphics/GDitherMatrix.h"
#include "kv/KvError.h"
#include "kv/KvVirtualStream.h"
#include "kv/KvWString.h"
#include "kv/kvstore.h"
#include "model/GAttributeComposite.h"
#include "model/GCapabilities.h"
#include "model/GConfiguration.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GEnumAttribute.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GMarginPool.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GRangeAttribute.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/peripherals/GPrinter.h"
#include "output/jobcontrol/GZKM.h"
#include "output/postscript/GPostScript.h"
#include "output/vql/GVql5e.h"
#include "persist/GBinaryData.h"
#include "persist/GSelectionString.h"
#include "persist/GStreamCompressor.h"
#include "persist/MAssociationList.h"
#include "persist/MChildArrayIterator.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentComposite.h"
#include "persist/model/GSettingsTreeCodec.h"
#include "persist/model/GSettingsTreeSource.h"
#include "persist/model/GStreamHolder.h"
#include "platform/gdi/Version.h"
#include "platform/kernel/Kernel.h"
#include "tests/output/JobControlReader.h"
#include "tests/output/jobcontrol/JobControlTestSupport.h"
#include "tests/output/vql/VqlReader.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using Owned = std::unique_ptr<MPersistentObject>;

// The reference printer's drivers as the build names them: spooler name and data file.
struct ReferenceDriver {
    const char* driverName;
    const char* dataFile;
};
const ReferenceDriver kReferenceDrivers[] = {TARN_REFERENCE_DRIVERS};

struct Variant {
    OutputLanguage language;
    const ReferenceDriver& driver;
};
const Variant kVariants[] = {{OutputLanguage::kVql5, kReferenceDrivers[0]},
                             {OutputLanguage::kPostScript, kReferenceDrivers[1]}};

std::string DataFile(const Variant& variant) {
    return testBinaryDir() + "/" + variant.driver.dataFile;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FailOnLibraryError(const KvError& error) {
    ADD_FAILURE() << "library error: " << (error.text() ? error.text() : "");
}

// The stored root of a data file, restored on a plain binary stream; null when the graph
// could not be read whole.
Owned RestoreRoot(const std::string& path) {
    KvThreadErrorScope errors(FailOnLibraryError);
    GInputStreamHolder holder(KvWString(path.c_str()), 1);
    KvCollectable* restored = nullptr;
    const bool whole = holder.Stream() && KvRestoreObjectFromStream(*holder.Stream(), restored);
    Owned root(dynamic_cast<MPersistentObject*>(restored));
    if (restored && !root)
        delete restored;
    return whole ? std::move(root) : nullptr;
}

// The parts the driver server hands to the per-printer object.
struct Model {
    Owned modelRoot;
    Owned paperIds;
    Owned osTrays;
    Owned mappings;
    uint32_t leftInRoot = 0;

    MPersistentObject* Printer() const { return modelRoot->FindByKey(keys::kPrinter); }
    GConfiguration* Configuration() const { return PeripheralConfiguration(Printer()); }
};

Model LoadObjectParts(const std::string& path) {
    Model model;
    Owned root = RestoreRoot(path);
    if (!root)
        return model;
    model.modelRoot.reset(root->RemoveChildByKey(keys::kModelRoot));
    model.paperIds.reset(root->RemoveChildByKey(keys::kPaperIdMap));
    model.osTrays.reset(root->RemoveChildByKey(keys::kOsTrayMap));
    model.mappings.reset(root->RemoveChildByKey(keys::kResourceMappings));
    model.leftInRoot = root->ChildCount();
    return model;
}

template <class T>
T* Find(MPersistentObject* in, uint32_t key) {
    return in ? dynamic_cast<T*>(in->FindByKey(key)) : nullptr;
}

SHORT ValueOf(MPersistentObject* in, uint32_t key) {
    auto* value = Find<GValueAttribute>(in, key);
    return value ? value->GetValue() : SHORT(-32768);
}

std::vector<MPersistentObject*> Children(MPersistentObject* composite) {
    std::vector<MPersistentObject*> children;
    std::unique_ptr<MChildIterator> it(composite ? composite->NewChildIterator() : nullptr);
    while (it && it->Advance())
        children.push_back(it->Current());
    return children;
}

MPersistentObject* ValueOfKey(MAssociationList& map, SHORT number) {
    GValueAttribute key(number, 0);
    return map.ValueOfKey(&key);
}

// The default settings as the driver object makes them: the settings template as the root
// 360, the document-section template with its paper placeholder replaced by the paper size
// as section 362, and the page-section template as section 363.
Owned DefaultSettings(GConfiguration& configuration, SHORT paper) {
    Owned settings(configuration.FindByKey(keys::kSettingsTemplate)->CloneTree());
    settings->SetKey(keys::kSettingsRoot);
    Owned document(configuration.FindByKey(keys::kDocumentTemplate)->CloneTree());
    GValueAttribute paperSize(paper, keys::kPaperSize);
    EXPECT_TRUE(document->ReplaceChildByKey(keys::kDocumentTemplate, &paperSize));
    document->SetKey(keys::kDocumentSection);
    settings->AddChild(document.release());
    Owned page(configuration.FindByKey(keys::kPageTemplate)->CloneTree());
    page->SetKey(keys::kPageSection);
    settings->AddChild(page.release());
    return settings;
}

// A per-printer driver object over a restored model, as the settings-tree reader sees it.
class ModelDriver : public GSettingsTreeSource {
public:
    explicit ModelDriver(GConfiguration& configuration) : configuration_(configuration) {}
    MPersistentObject* GetSettingsTree() override {
        return DefaultSettings(configuration_, 1).release();
    }
    GConfiguration* GetConfiguration() override { return &configuration_; }

private:
    GConfiguration& configuration_;
};

class ReferencePrinterTest : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        model_ = LoadObjectParts(DataFile(GetParam()));
        ASSERT_TRUE(model_.modelRoot);
        configuration_ = model_.Configuration();
        ASSERT_NE(configuration_, nullptr);
    }

    Model model_;
    GConfiguration* configuration_ = nullptr;
};

TEST_P(ReferencePrinterTest, RootHoldsTheFourPartsOfTheDriverServer) {
    EXPECT_EQ(model_.leftInRoot, 0u);
    EXPECT_TRUE(model_.modelRoot->IsClassId(MPersistentComposite::kClassId));
    for (MPersistentObject* part :
         {model_.paperIds.get(), model_.osTrays.get(), model_.mappings.get()}) {
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->classId(), GResourceMappingList::kClassId);
    }
    auto* paperIds = static_cast<GResourceMappingList*>(model_.paperIds.get());
    // Letter and A4 by their operating-system paper numbers.
    ASSERT_NE(paperIds->FindByExternalId(1), nullptr);
    EXPECT_EQ(paperIds->FindByExternalId(1)->GetInternalId(), 1);
    ASSERT_NE(paperIds->FindByExternalId(9), nullptr);
    EXPECT_EQ(paperIds->FindByExternalId(9)->GetInternalId(), 23);
}

// Every key that the exported calls read from the configuration without a fallback, with the
// class the readers take it as.
TEST_P(ReferencePrinterTest, ConfigurationHoldsEveryKeyTheExportsRead) {
    struct Expected {
        uint32_t key;
        KvClassId classId;
    };
    const Expected expected[] = {
        {keys::kSettingsTemplate, GState::kClassId},
        {keys::kDocumentTemplate, GState::kClassId},
        {keys::kPageTemplate, GState::kClassId},
        {keys::kMediaPool, GMediaPool::kClassId},
        {keys::kResolutions, GAttributeComposite::kClassId},
        {keys::kQualityPresets, GAttributeComposite::kClassId},
        {keys::kCopiesRange, GRangeAttribute::kClassId},
        {keys::kDuplexRange, GRangeAttribute::kClassId},
        {keys::kScaleRange, GRangeAttribute::kClassId},
        {keys::kWatermarkSizeRange, GRangeAttribute::kClassId},
        {keys::kOrientations, GAttributeComposite::kClassId},
        {keys::kColourCapability, GValueAttribute::kClassId},
        {keys::kPrinterCollates, GValueAttribute::kClassId},
        {keys::kCollationAvailable, GValueAttribute::kClassId},
        {keys::kDeviceSection, GAttributeComposite::kClassId},
        {keys::kPaperHandlingDevices, GAttributeComposite::kClassId},
        {keys::kMemoryRange, GRangeAttribute::kClassId},
        {keys::kDuplexUnit, GValueAttribute::kClassId},
        {keys::kBackSide, GValueAttribute::kClassId},
        {keys::kDuplexAvailable, GValueAttribute::kClassId},
        {keys::kDuplexMedia, GAttributeComposite::kClassId},
        {keys::kQuickSetDefaults, GAttributeComposite::kClassId},
        {keys::kOutputDriverNode, GConfiguration::kClassId},
        {keys::kExtensionSupport, GValueAttribute::kClassId},
        {keys::kResourceLibrary, GStringAttribute::kClassId},
        {keys::kHelpFile, GStringAttribute::kClassId},
        {keys::kCapabilities, GConfiguration::kClassId},
        {keys::kJobFlagCCapabilities, GCapabilities::kClassId},
        {keys::kJobFlagDCapabilities, GCapabilities::kClassId},
        {keys::kDeviceCapabilities, GCapabilities::kClassId},
        {keys::kOutputCapabilities, GCapabilities::kClassId},
        {keys::kPassThroughCapabilities, GCapabilities::kClassId},
        {keys::kTrayMap, MAssociationList::kClassId},
        {keys::kBinNameMap, MAssociationList::kClassId},
        {keys::kPaperMap, MAssociationList::kClassId},
        {keys::kMediaTypeNames, MAssociationList::kClassId},
        {keys::kMediaTypeVariables, MAssociationList::kClassId},
        {keys::kHalftoneCodes, MAssociationList::kClassId},
        {keys::kColourMapCodes, MAssociationList::kClassId},
        {keys::kTextHalftones, MAssociationList::kClassId},
        {keys::kPhotoColourMaps, MAssociationList::kClassId},
        {keys::kFontLists, GDeviceFontListComposite::kClassId},
        {keys::kMarginPool, GMarginPool::kClassId},
        {keys::kGrayData, GConfiguration::kClassId},
        {keys::kGrayWeights, GBinaryData::kClassId},
        {keys::kGrayTables, GBinaryData::kClassId},
        {keys::kTintaraPreset, GTintaraAttribute::kClassId},
        {keys::kTintaraTransparencyPreset, GTintaraAttribute::kClassId},
        {keys::kFactoryPreset0, GAttributeComposite::kClassId},
        {keys::kInstalledConfigurations, GAttributeComposite::kClassId},
        {keys::kWatermarkShade, GValueAttribute::kClassId},
        {keys::kEdgeToEdgeMarginX, GValueAttribute::kClassId},
        {keys::kJobHookValue, GValueAttribute::kClassId},
    };
    for (const Expected& e : expected) {
        MPersistentObject* found = configuration_->FindByKey(e.key);
        ASSERT_NE(found, nullptr) << "key " << e.key;
        EXPECT_EQ(found->classId(), e.classId) << "key " << e.key;
    }
    // Inside the settings template: the watermark list, the tagged-tree flag and the custom
    // sizes, which the settings record and its reader use without a test.
    MPersistentObject* settings = configuration_->FindByKey(keys::kSettingsTemplate);
    MPersistentObject* watermarks = settings->FindByKey(keys::kWatermarkSection);
    ASSERT_NE(watermarks, nullptr);
    EXPECT_NE(Find<GAttributeComposite>(watermarks, keys::kWatermarks), nullptr);
    EXPECT_EQ(ValueOf(watermarks, keys::kTaggedTree), 1);
    EXPECT_NE(Find<GEnumAttribute>(settings, keys::kCustomSizes), nullptr);

    EXPECT_EQ(ValueOf(configuration_, keys::kColourCapability), 1);
    EXPECT_EQ(ValueOf(configuration_, keys::kExtensionSupport), 1);
}

TEST_P(ReferencePrinterTest, CopiesRangeAnswersItsMaximumAsItsValue) {
    auto* copies = Find<GRangeAttribute>(configuration_, keys::kCopiesRange);
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(copies->GetValue(), copies->GetMaximum());
    EXPECT_GT(copies->GetMaximum(), 1);
}

TEST_P(ReferencePrinterTest, CapabilitySetsSitInTheirContainer) {
    auto* sets = Find<GConfiguration>(configuration_, keys::kCapabilities);
    ASSERT_NE(sets, nullptr);
    std::vector<uint32_t> keysHeld;
    for (MPersistentObject* set : Children(sets)) {
        EXPECT_EQ(set->classId(), GCapabilities::kClassId);
        keysHeld.push_back(set->Key());
    }
    EXPECT_EQ(keysHeld, (std::vector<uint32_t>{113, 120, 135, 136, 565}));
    // Pass-through is allowed: set 565 is there with bit 0 clear.
    EXPECT_FALSE(Find<GCapabilities>(sets, keys::kPassThroughCapabilities)->TestBit(0));
}

TEST_P(ReferencePrinterTest, ResolutionsStartAt600AndCustomLimitsFitEachOfThem) {
    auto* pool = Find<GMediaPool>(configuration_, keys::kMediaPool);
    ASSERT_NE(pool, nullptr);
    std::vector<SHORT> resolutions;
    for (MPersistentObject* entry : Children(configuration_->FindByKey(keys::kResolutions))) {
        const SHORT x = ValueOf(entry, keys::kResolutionX);
        EXPECT_EQ(ValueOf(entry, keys::kResolutionY), x);
        EXPECT_EQ(ValueOf(entry, keys::kBitsPerPixel), 1);
        resolutions.push_back(x);
    }
    EXPECT_EQ(resolutions, (std::vector<SHORT>{600, 1200, 300}));
    for (SHORT dpi : resolutions) {
        for (LONG rotation : {0, 90, 180, 270}) {
            GMedia* largest = pool->FindMedia(17384, rotation, WORD(dpi));
            GMedia* smallest = pool->FindMedia(17385, rotation, WORD(dpi));
            ASSERT_NE(largest, nullptr) << dpi << " dpi, " << rotation;
            ASSERT_NE(smallest, nullptr) << dpi << " dpi, " << rotation;
            EXPECT_GT(largest->GetPaperSize().x, smallest->GetPaperSize().x);
            EXPECT_GT(largest->GetPaperSize().y, smallest->GetPaperSize().y);
        }
        // Letter at this resolution: 8.5 by 11 inches, turned for landscape, with a margin of
        // a sixth of an inch all round.
        GMedia* letter = pool->FindMedia(1, 90, WORD(dpi));
        ASSERT_NE(letter, nullptr);
        EXPECT_EQ(letter->GetPaperSize(), (GShortPair{SHORT(11 * dpi), SHORT(8.5 * dpi)}));
        EXPECT_EQ(letter->GetPrintableOrigin(), (GShortPair{SHORT(dpi / 6), SHORT(dpi / 6)}));
        EXPECT_EQ(letter->GetTrailingMargins(), (GShortPair{SHORT(dpi / 6), SHORT(dpi / 6)}));
    }
}

// The trays that the capability answers enumerate have an operating-system bin number in the
// tray map 84 and a number in the output driver's tray map.
TEST_P(ReferencePrinterTest, EveryTrayHasItsBinNumberAndDriverNumber) {
    auto* osTrays = static_cast<GResourceMappingList*>(model_.osTrays.get());
    auto* driverTrays = Find<MAssociationList>(
        PeripheralConfiguration(model_.Printer()->FindByKey(keys::kOutputDriver)), keys::kTrayMap);
    ASSERT_NE(driverTrays, nullptr);
    int trays = 0;
    for (MPersistentObject* object :
         Children(configuration_->FindByKey(keys::kPaperHandlingDevices))) {
        auto* device = dynamic_cast<GPaperHandlingDevice*>(object);
        ASSERT_NE(device, nullptr);
        if (device->GetKind() != GPaperHandlingDevice::kInputDevice)
            continue;
        for (MPersistentObject* holder : Children(device)) {
            auto* tray = dynamic_cast<GTray*>(holder);
            ASSERT_NE(tray, nullptr);
            ++trays;
            EXPECT_NE(osTrays->FindByInternalId(SHORT(tray->GetTrayId())), nullptr)
                << tray->GetName().data();
            EXPECT_NE(ValueOfKey(*driverTrays, SHORT(tray->GetTrayId())), nullptr)
                << tray->GetName().data();
        }
    }
    EXPECT_EQ(trays, 3); // multi-purpose tray, tray 1 and the feeder's tray 2
}

// Printer data replaces the tray map 85 and the bin-name map 93 under the configuration's
// child 198; the output driver and the job-control writer read them from their own
// configurations. Both look-ups meet the same maps, and a replacement reaches the readers.
TEST_P(ReferencePrinterTest, TrayAndBinMapsAreFoundByBothLookUps) {
    MPersistentObject* ownPart = configuration_->FindByKey(keys::kConfiguration);
    ASSERT_NE(ownPart, nullptr);
    GConfiguration* driver =
        PeripheralConfiguration(model_.Printer()->FindByKey(keys::kOutputDriver));
    GConfiguration* writer =
        PeripheralConfiguration(model_.Printer()->FindByKey(keys::kJobControl));
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(ownPart->FindByKey(keys::kTrayMap), nullptr);
    EXPECT_EQ(ownPart->FindByKey(keys::kTrayMap), driver->FindByKey(keys::kTrayMap));
    ASSERT_NE(ownPart->FindByKey(keys::kBinNameMap), nullptr);
    EXPECT_EQ(ownPart->FindByKey(keys::kBinNameMap), writer->FindByKey(keys::kBinNameMap));

    // The stacker's bins, listed as output bins 30 to 33, have their job-control names.
    auto* bins = Find<MAssociationList>(writer, keys::kBinNameMap);
    for (SHORT value = 30; value < 34; ++value) {
        auto* name = dynamic_cast<GSelectionString*>(ValueOfKey(*bins, value));
        ASSERT_NE(name, nullptr) << value;
        EXPECT_FALSE(name->Text().isNull());
    }

    // A tray map stored as printer data takes the place of the driver's.
    auto* replacement = new MAssociationList;
    replacement->SetKey(keys::kTrayMap);
    Owned owned(replacement);
    ASSERT_TRUE(ownPart->ReplaceChildByKey(keys::kTrayMap, replacement));
    auto* seen = Find<MAssociationList>(driver, keys::kTrayMap);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->ChildCount(), 0u);
}

TEST_P(ReferencePrinterTest, OutputDriverNodeHoldsThePrintersOutputDriver) {
    MPersistentObject* node = configuration_->FindByKey(keys::kOutputDriverNode);
    ASSERT_NE(node, nullptr);
    MPersistentObject* driver = node->FindByKey(keys::kOutputDriver);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver, model_.Printer()->FindByKey(keys::kOutputDriver));
    EXPECT_NE(model_.Printer()->FindByKey(keys::kJobControl), nullptr);
}

// The printer peripheral and its two children are the classes the driver reads them as, and
// the printer's configuration is its own part followed by the writer's and the driver's.
TEST_P(ReferencePrinterTest, ThePrinterHoldsItsWriterAndItsDriver) {
    auto* printer = dynamic_cast<GPrinter*>(model_.Printer());
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->classId(), GPrinter::kClassId);
    GFilter* writer = printer->GetJobControl();
    GFilter* driver = printer->GetOutputDriver();
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(writer->classId(), GZKM::kClassId);
    const bool postScript = GetParam().language == OutputLanguage::kPostScript;
    EXPECT_EQ(driver->classId(), postScript ? GPostScript::kClassId : GVql5e::kClassId);
    if (auto* vql = dynamic_cast<GVql5e*>(driver)) {
        // Stored with the print-model switch on, unlike a new driver.
        EXPECT_EQ(vql->GetFirstModeWord(), 0);
        EXPECT_EQ(GVql5e().GetFirstModeWord(), GVql5e::kDefaultMode);
    }
    EXPECT_TRUE(driver->IsClassId(GPdlPeripheral::kClassId));
    EXPECT_EQ(printer->GetChildElements(), (std::vector<GFilter*>{writer, driver}));

    EXPECT_EQ(configuration_, printer->GetConfiguration());
    ASSERT_EQ(configuration_->ChildCount(), 3u);
    EXPECT_EQ(configuration_->ChildAt(0), printer->GetOwnConfiguration());
    EXPECT_EQ(configuration_->ChildAt(1), writer->GetConfiguration());
    EXPECT_EQ(configuration_->ChildAt(2), driver->GetConfiguration());

    // The job-control writer finds the language to switch to in the shared working state.
    EXPECT_EQ(writer->GetWorkingState(), printer->GetWorkingState());
    auto* language = Find<GStringAttribute>(writer->GetWorkingState(), keys::kLanguage);
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->GetValue(), KvCString(postScript ? "POSTSCRIPT" : "VQL"));
}

// A driver handed to the printer is installed as a copy in place of the one it holds, and a
// writer likewise.
TEST(ReferencePrinter, ADriverHandedToThePrinterTakesThePlaceOfItsDriver) {
    Model vql = LoadObjectParts(DataFile(kVariants[0]));
    Model postScript = LoadObjectParts(DataFile(kVariants[1]));
    ASSERT_TRUE(vql.modelRoot && postScript.modelRoot);
    auto* printer = static_cast<GPrinter*>(vql.Printer());
    auto* given = static_cast<GPostScript*>(postScript.Printer()->FindByKey(keys::kOutputDriver));
    GFilter* old = printer->GetOutputDriver();

    EXPECT_EQ(given->Apply(printer), 0);
    GFilter* installed = printer->GetOutputDriver();
    ASSERT_NE(installed, nullptr);
    EXPECT_NE(installed, given);
    EXPECT_NE(installed, old);
    EXPECT_EQ(installed->classId(), GPostScript::kClassId);
    const std::vector<GFilter*> children = printer->GetChildElements();
    EXPECT_EQ(std::count_if(children.begin(), children.end(),
                            [](GFilter* child) { return child->Key() == keys::kOutputDriver; }),
              1)
        << "one output driver";
    EXPECT_EQ(printer->GetConfiguration()->ChildAt(2), installed->GetConfiguration());
    EXPECT_NE(Find<MAssociationList>(printer->GetConfiguration(), keys::kCalibrationStrings),
              nullptr);
    auto* language = Find<GStringAttribute>(printer->GetWorkingState(), keys::kLanguage);
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->GetValue(), KvCString("POSTSCRIPT"));

    auto* writer = static_cast<GZKM*>(postScript.Printer()->FindByKey(keys::kJobControl));
    EXPECT_EQ(writer->Apply(printer), 0);
    ASSERT_NE(printer->GetJobControl(), nullptr);
    EXPECT_NE(printer->GetJobControl(), writer);
    EXPECT_EQ(printer->GetJobControl()->classId(), GZKM::kClassId);
    EXPECT_EQ(printer->ChildCount(), 2u);
}

// The page filters: the copy-page filter's "LOW" entry, the duplex unit's media list, the
// gray conversion data and the manual-duplex tray fix.
TEST_P(ReferencePrinterTest, FilterDataIsThere) {
    auto* names = Find<MAssociationList>(configuration_, keys::kMediaTypeNames);
    ASSERT_NE(names, nullptr);
    bool low = false;
    for (MPersistentObject* association : Children(names)) {
        auto* value = dynamic_cast<GSelectionString*>(
            static_cast<MPersistentAssociation*>(association)->ValueObject());
        low = low || (value && std::string(value->Text().data()) == "LOW");
    }
    EXPECT_TRUE(low);

    std::vector<SHORT> duplexMedia;
    for (MPersistentObject* entry : Children(configuration_->FindByKey(keys::kDuplexMedia)))
        duplexMedia.push_back(static_cast<GValueAttribute*>(entry)->GetValue());
    EXPECT_NE(std::find(duplexMedia.begin(), duplexMedia.end(), 1), duplexMedia.end());
    EXPECT_NE(std::find(duplexMedia.begin(), duplexMedia.end(), 23), duplexMedia.end());

    MPersistentObject* gray = configuration_->FindByKey(keys::kGrayData);
    EXPECT_EQ(Find<GBinaryData>(gray, keys::kGrayWeights)->Size(), 4u);
    EXPECT_EQ(Find<GBinaryData>(gray, keys::kGrayTables)->Size(), 1280u);
}

// The job-control writer finds what its header reads in its configuration, and frames a job
// of the default settings: the bin by the stacker's name, the paper by its job-control name,
// the media type's fuser temperature for the tray picked.
TEST_P(ReferencePrinterTest, TheWriterFramesAJobOfTheDefaultSettings) {
    TestSystem system;
    auto* printer = dynamic_cast<GPrinter*>(model_.Printer());
    ASSERT_NE(printer, nullptr);
    auto* writer = dynamic_cast<GZKM*>(printer->GetJobControl());
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->Key(), keys::kJobControl);
    for (uint32_t key : {keys::kPaperHandlingDevices, keys::kBinNameMap, keys::kPaperMap,
                         keys::kResolutions, keys::kMediaTypeNames, keys::kMediaTypeVariables})
        EXPECT_NE(writer->GetConfiguration()->FindByKey(key), nullptr) << key;

    // The document start's body: the default document section, with the first stacker bin,
    // Letter, transparencies and the second tray picked.
    Owned settings = DefaultSettings(*configuration_, 1);
    auto* body = static_cast<GState*>(settings->FindByKey(keys::kDocumentSection)->CloneTree());
    body->SetKey(keys::kDocumentBody);
    body->AddChild(new GValueAttribute(30, keys::kOutputBin));
    body->AddChild(new GMedia(KvCString("Letter"), {5100, 6600}, {4900, 6400}, {100, 100}, 0, 1,
                              600, 600, 259, 0, KvCString(), KvCString()));
    body->AddChild(new GValueAttribute(4, keys::kMediaTypeValue));
    body->AddChild(new GValueAttribute(2, keys::kMediaTypeSelector));

    std::string bytes;
    ChannelProvider provider([&bytes] { return new LeavingChannel(&bytes); });
    for (GCommand* command : {static_cast<GCommand*>(new GDocumentStart(
                                  KvWString("Report"), KvWString("LPT1:"), nullptr, body, 0)),
                              static_cast<GCommand*>(new GDocumentEnd)}) {
        const GCountedPtr held(command);
        EXPECT_EQ(printer->Process(command)->classId(), command->classId());
    }

    jobcontrol::ReaderOptions options;
    options.extraSetNames = {"TRAY2TEMP"};
    const jobcontrol::Job job = jobcontrol::ReadJob(bytes, options);
    ASSERT_TRUE(job.ok()) << testing::PrintToString(job.errors) << " "
                          << testing::PrintToString(job.header.errors);
    const bool postScript = GetParam().language == OutputLanguage::kPostScript;
    EXPECT_EQ(job.header.language, postScript ? "POSTSCRIPT" : "VQL");
    EXPECT_EQ(
        job.header.Sets(),
        (std::vector<std::string>{"RET=ON", "DUPLEX=OFF", "CLEANING=OFF", "SKIMTONE=OFF",
                                  "OUTBIN=STACKERBIN1", "FINISH=NONE", "PAGEPROTECT=AUTO",
                                  "PAPER=LETTER", "TRAY2TEMP=LOW", "HOLD=OFF", "RESOLUTION=600"}));
    EXPECT_EQ(job.footer.jobName, "Report");
    if (postScript)
        return;
    // Between the header and the footer, the driver's job start.
    const VqlJob vql = VqlReader::Read(bytes, {}, options);
    ASSERT_TRUE(vql.ok()) << vql.error << " at " << vql.errorOffset;
    const std::vector<std::string> texts = vql.Texts();
    const auto entered = std::find(texts.begin(), texts.end(), "@ZKM ENTER LANGUAGE=VQL");
    ASSERT_NE(entered, texts.end());
    ASSERT_GE(texts.end() - entered, 6);
    EXPECT_EQ(std::vector<std::string>(entered + 1, entered + 5),
              (std::vector<std::string>{"ESCE", "ESC*l1R", "ESC&u600D", "ESC*t600R"}));
    EXPECT_EQ(texts.end()[-3], "ESC%-12345X") << testing::PrintToString(texts);
}

// What the settings record carries: the default settings, without installable options,
// watermarks and extension registry and with no custom sizes, serialise as a settings tree
// into 4,096 bytes and compress into the record's 902 bytes, and read back against the
// printer's model.
TEST_P(ReferencePrinterTest, DefaultSettingsFitTheSettingsRecord) {
    for (SHORT paper : std::initializer_list<SHORT>{1, 23}) {
        Owned settings = DefaultSettings(*configuration_, paper);
        // The default paper is in the media pool at the settings' resolution, both ways up.
        auto* pool = Find<GMediaPool>(configuration_, keys::kMediaPool);
        const SHORT dpi = ValueOf(settings->FindByKey(keys::kResolution), keys::kResolutionX);
        EXPECT_NE(pool->FindMedia(WORD(paper), 0, WORD(dpi)), nullptr);
        EXPECT_NE(pool->FindMedia(WORD(paper), 90, WORD(dpi)), nullptr);

        for (uint32_t key :
             {keys::kInstalledOptions, keys::kWatermarkSection, keys::kExtensionRegistry})
            delete settings->RemoveChildByKey(key);
        settings->FindByKey(keys::kCustomSizes)->RemoveAllChildren();

        std::string buffer(4096, '\0');
        GOutputStreamHolder out(buffer.data(), DWORD(buffer.size()), 1);
        GSettingsTreeCodec codec;
        ASSERT_EQ(codec.WriteTree(settings.get(), *out.Stream(), out, 0), 1);
        buffer.resize(size_t(out.Position()));

        std::istringstream input(buffer);
        std::string record(902, '\0');
        std::stringstream area(record);
        ASSERT_TRUE(GStreamCompressor::Compress(input, area)) << buffer.size() << " bytes";

        ModelDriver driver(*configuration_);
        GInputStreamHolder in(buffer.data(), DWORD(buffer.size()), 1);
        Owned read(codec.ReadTree(*in.Stream(), in, driver, 0));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(ValueOf(read.get(), keys::kPaperSize), paper);
        EXPECT_EQ(ValueOf(read->FindByKey(keys::kResolution), keys::kResolutionX), 600);
    }
}

// The keys of the default settings that the record conversion, the capability answers and
// the settings-tree reader use, with their classes.
TEST_P(ReferencePrinterTest, DefaultSettingsHoldWhatTheRecordNeeds) {
    Owned settings = DefaultSettings(*configuration_, 23);
    struct Expected {
        uint32_t key;
        KvClassId classId;
    };
    const Expected expected[] = {
        {keys::kPaperSize, GValueAttribute::kClassId},
        {keys::kOrientation, GValueAttribute::kClassId},
        {keys::kResolution, GAttributeComposite::kClassId},
        {keys::kResolutionX, GValueAttribute::kClassId},
        {keys::kResolutionY, GValueAttribute::kClassId},
        {keys::kBitsPerPixel, GValueAttribute::kClassId},
        {keys::kDuplex, GValueAttribute::kClassId},
        {keys::kCopies, GValueAttribute::kClassId},
        {keys::kCollate, GValueAttribute::kClassId},
        {keys::kPaperSource, GValueAttribute::kClassId},
        {keys::kMediaType, GStringAttribute::kClassId},
        {keys::kJobSection, GAttributeComposite::kClassId},
        {keys::kInstalledOptions, GAttributeComposite::kClassId},
        {keys::kWatermarkSection, GAttributeComposite::kClassId},
        {keys::kExtensionSettings, GAttributeComposite::kClassId},
        {keys::kExtensionRegistry, GAttributeComposite::kClassId},
        {keys::kDocumentSection, GState::kClassId},
        {keys::kPageSection, GState::kClassId},
        {keys::kPageLayout, GAttributeComposite::kClassId},
        {keys::kFormToTray, GFormToTrayDatabase::kClassId},
        {keys::kCustomSizes, GEnumAttribute::kClassId},
        {keys::kSourceNames, GAttributeComposite::kClassId},
        {keys::kPlugIns, GAttributeComposite::kClassId},
        {keys::kTintara, GTintaraAttribute::kClassId},
        {keys::kColourOn, GValueAttribute::kClassId},
        {keys::kColourMode, GValueAttribute::kClassId},
        {keys::kPageCopies, GValueAttribute::kClassId},
        {keys::kCustomWidth, GValueAttribute::kClassId},
        {keys::kCustomLength, GValueAttribute::kClassId},
        {keys::kQueryAtSetup, GValueAttribute::kClassId},
        {keys::kInputAccessory, GStringAttribute::kClassId},
        {keys::kOutputAccessory, GStringAttribute::kClassId},
    };
    for (const Expected& e : expected) {
        MPersistentObject* found = settings->FindByKey(e.key);
        ASSERT_NE(found, nullptr) << "key " << e.key;
        EXPECT_EQ(found->classId(), e.classId) << "key " << e.key;
    }
    EXPECT_EQ(ValueOf(settings.get(), keys::kPaperSize), 23);
    // The duplex answer and the n-up filter: 365 holds the duplex unit, the document section
    // carries the n-up section to the document start's body.
    EXPECT_EQ(ValueOf(settings->FindByKey(keys::kInstalledOptions), keys::kDuplexAvailable), 1);
    EXPECT_NE(settings->FindByKey(keys::kDocumentSection)->FindByKey(keys::kPageLayout), nullptr);
    // The plug-in list names the module itself.
    auto* plugIn = Find<GStringAttribute>(settings->FindByKey(keys::kPlugIns), 0);
    ASSERT_NE(plugIn, nullptr);
    EXPECT_EQ(std::string(plugIn->GetValue().data()), "TARNUI.DLL");
    // The extension lists start with their placeholder.
    EXPECT_EQ(ValueOf(settings->FindByKey(keys::kExtensionDescriptors), keys::kExtensionIndex),
              100);
    EXPECT_EQ(ValueOf(settings->FindByKey(keys::kExtensionSettingsList), keys::kExtensionIndex),
              100);
    // The job's Tintara settings start as the automatic preset.
    EXPECT_TRUE(Find<GTintaraAttribute>(settings.get(), keys::kTintara)
                    ->HasSameSettings(configuration_->FindByKey(keys::kTintaraPreset)));
}

// Restoring the file and saving it again gives its bytes back, each time: the file holds no
// pointer, time or address, and nothing of it is lost or changed by a restore.
TEST_P(ReferencePrinterTest, FileRestoresIdenticallyTwice) {
    const std::string file = FileBytes(DataFile(GetParam()));
    ASSERT_FALSE(file.empty());
    for (int round = 0; round < 2; ++round) {
        Owned root = RestoreRoot(DataFile(GetParam()));
        ASSERT_NE(root, nullptr);
        ClearModelSerialNumbers(*root);
        std::string saved(file.size() + 1, '\0');
        GOutputStreamHolder out(saved.data(), DWORD(saved.size()), 1);
        KvSaveObjectToStream(*out.Stream(), root.get());
        saved.resize(size_t(out.Position()));
        EXPECT_TRUE(saved == file) << "round " << round << ": " << saved.size() << " bytes";
    }
}

// The build's file is what the builder makes: two builds save the same bytes.
TEST_P(ReferencePrinterTest, BuildsAreAlike) {
    std::string saved[2];
    TempDir dir;
    for (std::string& bytes : saved) {
        const uint32_t counter = MPeekSerialCounter();
        const std::string path = dir.file("model.dat");
        ASSERT_TRUE(SaveDriverDataFile(*BuildReferencePrinter(GetParam().language), path));
        bytes = FileBytes(path);
        MSetSerialCounter(counter);
    }
    EXPECT_FALSE(saved[0].empty());
    EXPECT_TRUE(saved[0] == saved[1]);
}

INSTANTIATE_TEST_SUITE_P(Languages, ReferencePrinterTest, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& test) {
                             return test.param.language == OutputLanguage::kVql5 ? "Vql5"
                                                                                 : "PostScript";
                         });

// The PostScript variant's output driver reads page set-up lines where the VQL driver reads
// codes.
TEST(ReferencePrinter, ColourCodesAreWhatEachDriverReads) {
    for (const Variant& variant : kVariants) {
        Model model = LoadObjectParts(DataFile(variant));
        ASSERT_TRUE(model.modelRoot);
        GConfiguration* driver =
            PeripheralConfiguration(model.Printer()->FindByKey(keys::kOutputDriver));
        auto* halftones = Find<MAssociationList>(driver, keys::kHalftoneCodes);
        ASSERT_NE(halftones, nullptr);
        MPersistentObject* code = ValueOfKey(*halftones, 40);
        ASSERT_NE(code, nullptr);
        if (variant.language == OutputLanguage::kPostScript) {
            EXPECT_EQ(code->classId(), GStringAttribute::kClassId);
            EXPECT_NE(Find<MAssociationList>(driver, keys::kCalibrationStrings), nullptr);
        } else {
            EXPECT_EQ(code->classId(), GValueAttribute::kClassId);
            EXPECT_NE(Find<MAssociationList>(driver, keys::kMediaTypeMap), nullptr);
        }
    }
}

// The VQL driver dithers its rasters with a matrix for each resolution the printer has, found
// as the driver finds it at a page start; the PostScript driver halftones in the printer.
TEST(ReferencePrinter, TheVqlDriverHasADitherMatrixForEachResolution) {
    for (const Variant& variant : kVariants) {
        Model model = LoadObjectParts(DataFile(variant));
        ASSERT_TRUE(model.modelRoot);
        GConfiguration* driver =
            PeripheralConfiguration(model.Printer()->FindByKey(keys::kOutputDriver));
        MPersistentObject* matrices = driver->FindByKey(keys::kDitherMatrices);
        if (variant.language == OutputLanguage::kPostScript) {
            EXPECT_EQ(matrices, nullptr);
            continue;
        }
        ASSERT_NE(matrices, nullptr);
        std::unique_ptr<MChildIterator> children(matrices->NewChildIterator());
        auto* iterator = dynamic_cast<MChildArrayIterator*>(children.get());
        ASSERT_NE(iterator, nullptr);
        for (WORD dpi : {WORD(600), WORD(1200), WORD(300)}) {
            // Bit depth 1, gray conversion 18 and no enhancement, as the default settings say.
            GDitherMatrix* matrix = FindDitherMatrix(dpi, dpi, 1, 18, 0, *iterator);
            ASSERT_NE(matrix, nullptr) << dpi;
            EXPECT_EQ(matrix->GetWidth(), 4);
            std::vector<BYTE> cells(matrix->GetCells(), matrix->GetCells() + 16);
            std::sort(cells.begin(), cells.end());
            EXPECT_EQ(cells.front(), 8);
            EXPECT_EQ(cells.back(), 248);
        }
    }
}

// The layout page's booklet entries and the colour page's PostScript set-up read these.
TEST_P(ReferencePrinterTest, WhatThePagesReadIsThere) {
    EXPECT_EQ(ValueOf(configuration_, keys::kBookletLevel), 3);
    EXPECT_EQ(ValueOf(configuration_, keys::kBookletFlag), 0) << "no two-up booklets";
    MPersistentObject* layouts = configuration_->FindByKey(keys::kBookletLayouts);
    ASSERT_NE(layouts, nullptr);
    std::vector<uint32_t> papers;
    for (MPersistentObject* paper : Children(layouts))
        papers.push_back(paper->Key());
    EXPECT_EQ(papers, (std::vector<uint32_t>{1, 6, 23})) << "Letter, Legal and A4";
    Owned settings = DefaultSettings(*configuration_, 1);
    EXPECT_EQ(ValueOf(settings.get(), keys::kColourEmulation), 0);
    EXPECT_EQ(ValueOf(settings.get(), keys::kAutomaticCalibration), 1);
    EXPECT_EQ(ValueOf(settings.get(), keys::kPaperTabs), 2);
    // The installed configurations, the last with the feeder.
    std::vector<MPersistentObject*> installed =
        Children(configuration_->FindByKey(keys::kInstalledConfigurations));
    ASSERT_EQ(installed.size(), 3u);
    for (MPersistentObject* entry : installed)
        EXPECT_GT(ValueOf(entry, keys::kInstalledConfiguration), 0);
    auto* feeder = Find<GStringAttribute>(installed.back(), keys::kInputAccessory);
    ASSERT_NE(feeder, nullptr);
    EXPECT_EQ(feeder->GetValue(), KvCString("XXXX1"));

    const bool postScript = GetParam().language == OutputLanguage::kPostScript;
    // The colour page offers calibration and emulation on the PostScript printer only.
    EXPECT_EQ(ValueOf(configuration_, keys::kColourSetupFeature), postScript ? 1 : -32768);
    auto* emulations = Find<MAssociationList>(configuration_, keys::kColourEmulations);
    auto* lines = Find<MAssociationList>(configuration_, keys::kEmulationStrings);
    if (!postScript) {
        EXPECT_EQ(emulations, nullptr);
        return;
    }
    ASSERT_NE(emulations, nullptr);
    ASSERT_NE(lines, nullptr);
    for (SHORT item = 0; item < 3; ++item) {
        auto* name = dynamic_cast<GValueAttribute*>(ValueOfKey(*emulations, item));
        ASSERT_NE(name, nullptr) << item;
        EXPECT_GT(name->GetValue(), 0);
        EXPECT_NE(dynamic_cast<GStringAttribute*>(ValueOfKey(*lines, item)), nullptr) << item;
    }
}

// The options of the PostScript page are document settings of the PostScript printer, with
// the values the output driver takes when one is missing; the job-control switch is every
// printer's.
TEST_P(ReferencePrinterTest, ThePostScriptOptionsAreDocumentSettingsOfThePostScriptPrinter) {
    const bool postScript = GetParam().language == OutputLanguage::kPostScript;
    Owned settings = DefaultSettings(*configuration_, 1);
    MPersistentObject* document = settings->FindByKey(keys::kDocumentSection);
    ASSERT_NE(document, nullptr);
    struct Case {
        uint32_t key;
        SHORT value;
    };
    const Case options[] = {{keys::kPSOptimisation, 1},
                            {keys::kPSMirror, 0},
                            {keys::kPSNegative, 0},
                            {keys::kPSByteBefore, 0},
                            {keys::kPSByteAfter, 0}};
    for (const Case& c : options) {
        auto* value = dynamic_cast<GValueAttribute*>(document->FindByKey(c.key));
        if (!postScript) {
            EXPECT_EQ(value, nullptr) << c.key;
            continue;
        }
        ASSERT_NE(value, nullptr) << c.key;
        EXPECT_EQ(value->GetValue(), c.value) << c.key;
    }
    EXPECT_EQ(ValueOf(document, keys::kJobControlCommands), 1);
}

// The user-interface resource library that the model names lies beside the module, with its
// version information in Russian.
TEST(ReferencePrinter, TheResourceLibraryItNamesIsRussian) {
    Model model = LoadObjectParts(DataFile(kVariants[0]));
    ASSERT_TRUE(model.modelRoot);
    auto* name = Find<GStringAttribute>(model.Configuration(), keys::kResourceLibrary);
    ASSERT_NE(name, nullptr);
    const std::string path = testBinaryDir() + "/" + name->GetValue().data();
    const std::u16string wide(path.begin(), path.end());
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
    ASSERT_GT(size, 0u) << path;
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(wide.c_str(), 0, size, block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    WORD translation[2];
    std::memcpy(translation, value, 4);
    EXPECT_EQ(translation[0], 0x0419);
    EXPECT_EQ(translation[1], 1251);

    HMODULE library = LoadLibraryW(wide.c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(FreeLibrary(library));
}

// The peripherals, the drivers and the writer as well as the model's classes.
TEST(ReferencePrinter, EveryClassOfTheModelCountsExactlyTheBytesItsSaveWrites) {
    expectEveryRegisteredClassCountsItsSaves();
    for (KvClassId id : {GPrinter::kClassId, GPeripheralComposite::kClassId, GZKM::kClassId,
                         GVql5e::kClassId, GPostScript::kClassId})
        EXPECT_TRUE(std::unique_ptr<KvCollectable>(KvCreateFromFactory(id))) << id;
}

// The host program adds a printer with either reference driver in one command.
TEST(ReferencePrinterHost, PrinterAddInstallsTheReferenceDriver) {
    TempDir dir;
    auto host = [&](const std::string& arguments) {
        const std::string command = testBinaryDir() + "/tarnhost --store '" +
                                    dir.file("machine.db") + "' " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        const int status = pipe ? pclose(pipe) : -1;
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, output);
    };
    for (const ReferenceDriver& driver : kReferenceDrivers) {
        const std::string name = std::string("Colour ") + driver.dataFile;
        const auto added =
            host("printer add '" + name + "' --driver '" + driver.driverName + "' --port LPT1:");
        EXPECT_EQ(added.first, 0) << added.second;
        const auto shown = host("printer show '" + name + "'");
        EXPECT_EQ(shown.first, 0) << shown.second;
        EXPECT_NE(shown.second.find(std::string("\\") + driver.dataFile + "\n"), std::string::npos)
            << shown.second;
    }
}

} // namespace
