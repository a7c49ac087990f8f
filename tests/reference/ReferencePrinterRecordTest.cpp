// The settings record on the reference printer: the driver data files as the build makes them,
// restored the way the driver server restores a printer's model, hold everything the record
// reads, and the printer's default settings make a record and come back from it.
#include "tests/winnt40/RecordTestSupport.h"

#include "filters/GFilter.h"
#include "kv/KvError.h"
#include "kv/KvWString.h"
#include "model/SettingRules.h"
#include "persist/MPersistentComposite.h"
#include "tests/support/TestBinaryDir.h"
#include "winnt40/GDevMode.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using namespace recordtest;

struct ReferenceDriver {
    const char* driverName;
    const char* dataFile;
};
const ReferenceDriver kReferenceDrivers[] = {TARN_REFERENCE_DRIVERS};

void FailOnLibraryError(const KvError& error) {
    ADD_FAILURE() << "library error: " << (error.text() ? error.text() : "");
}

// The parts the driver server takes out of the data file's root.
struct ReferenceModel {
    explicit ReferenceModel(const ReferenceDriver& driver) {
        KvThreadErrorScope errors(FailOnLibraryError);
        const std::string path = testBinaryDir() + "/" + driver.dataFile;
        GInputStreamHolder holder(KvWString(path.c_str()), 1);
        KvCollectable* restored = nullptr;
        if (!holder.Stream() || !KvRestoreObjectFromStream(*holder.Stream(), restored))
            return;
        Owned root(dynamic_cast<MPersistentObject*>(restored));
        if (!root)
            return;
        modelRoot.reset(root->RemoveChildByKey(353));
        paperIds.reset(MClassCast<GResourceMappingList>(root->RemoveChildByKey(191)));
        trays.reset(MClassCast<GResourceMappingList>(root->RemoveChildByKey(84)));
    }

    ModelParts Parts() {
        MPersistentObject* printer = modelRoot ? modelRoot->FindByKey(76) : nullptr;
        auto* element = dynamic_cast<GFilter*>(printer);
        return {element ? element->GetConfiguration() : nullptr, paperIds.get(), trays.get()};
    }

    Owned modelRoot;
    std::unique_ptr<GResourceMappingList> paperIds;
    std::unique_ptr<GResourceMappingList> trays;
};

class ReferencePrinterRecordTest : public ::testing::TestWithParam<ReferenceDriver> {
protected:
    void SetUp() override {
        ASSERT_NE(model_.Parts().configuration, nullptr);
        ASSERT_NE(model_.paperIds, nullptr);
        ASSERT_NE(model_.trays, nullptr);
        owner_.driverName = KvWString(GetParam().driverName);
    }

    // The settings as the driver object commits them into the record: without the stored
    // setting objects and with no custom sizes.
    Owned CommittedSettings() {
        Owned settings(owner_.GetDefaultSettings());
        for (uint32_t k : {365u, 366u, 368u})
            delete settings->RemoveChildByKey(k);
        settings->FindByKey(276)->RemoveAllChildren();
        settings->ClearSerialNumbers();
        return settings;
    }

    ReferenceModel model_{GetParam()};
    TestOwner owner_{model_.Parts(), BuiltInForms()};
};

// Every key the record reads, where it reads it, with the class it reads it as.
TEST_P(ReferencePrinterRecordTest, TheModelHoldsEveryKeyTheRecordReads) {
    struct Expected {
        uint32_t key;
        KvClassId classId;
    };
    GConfiguration* configuration = owner_.GetConfiguration();
    const Expected inConfiguration[] = {
        {205, GAttributeComposite::kClassId}, {206, GAttributeComposite::kClassId},
        {903, GAttributeComposite::kClassId}, {199, GRangeAttribute::kClassId},
        {203, GRangeAttribute::kClassId},     {231, GValueAttribute::kClassId},
        {929, GValueAttribute::kClassId},     {915, GValueAttribute::kClassId},
        {339, GValueAttribute::kClassId},     {294, GValueAttribute::kClassId},
        {298, GValueAttribute::kClassId},     {189, GMediaPool::kClassId},
    };
    for (const Expected& e : inConfiguration) {
        MPersistentObject* found = configuration->FindByKey(e.key);
        ASSERT_NE(found, nullptr) << e.key;
        EXPECT_EQ(found->classId(), e.classId) << e.key;
    }
    // The tagged-tree switch, and the custom-size limits at every resolution the printer has.
    EXPECT_EQ(ValueOr(configuration->FindByKey(359)->FindByKey(366), 940, 0), 1);
    auto* pool = MClassCast<GMediaPool>(configuration->FindByKey(189));
    for (MPersistentObject* entry : ChildrenOf(configuration->FindByKey(206))) {
        const WORD dpi = WORD(ValueOr(entry, 323, 0));
        EXPECT_NE(pool->FindMedia(17384, 0, dpi, dpi), nullptr) << dpi;
        EXPECT_NE(pool->FindMedia(17385, 0, dpi, dpi), nullptr) << dpi;
    }
    // Every preset names its resolution, and one of the printer's.
    for (MPersistentObject* preset : ChildrenOf(configuration->FindByKey(903))) {
        ASSERT_NE(FindValue(preset, 902), nullptr);
        EXPECT_TRUE(owner_.HasResolution(ValueOr(preset, 323, 0), ValueOr(preset, 324, 0)));
    }

    Owned settings(owner_.GetDefaultSettings());
    const Expected inSettings[] = {
        {260, GValueAttribute::kClassId},     {265, GValueAttribute::kClassId},
        {249, GAttributeComposite::kClassId}, {323, GValueAttribute::kClassId},
        {324, GValueAttribute::kClassId},     {325, GValueAttribute::kClassId},
        {911, GValueAttribute::kClassId},     {253, GValueAttribute::kClassId},
        {291, GValueAttribute::kClassId},     {292, GValueAttribute::kClassId},
        {258, GValueAttribute::kClassId},     {261, GStringAttribute::kClassId},
        {193, GAttributeComposite::kClassId}, {294, GValueAttribute::kClassId},
        {296, GValueAttribute::kClassId},     {298, GValueAttribute::kClassId},
        {350, GValueAttribute::kClassId},     {351, GValueAttribute::kClassId},
        {1260, GValueAttribute::kClassId},    {1261, GValueAttribute::kClassId},
    };
    for (const Expected& e : inSettings) {
        MPersistentObject* found = settings->FindByKey(e.key);
        ASSERT_NE(found, nullptr) << e.key;
        EXPECT_EQ(found->classId(), e.classId) << e.key;
    }
    // The resolution the settings find first is the resolution group's.
    EXPECT_EQ(settings->FindByKey(323), settings->FindByKey(249)->FindByKey(323));
    // Each tray of the operating system's tray map has its name among the source names.
    for (MPersistentObject* mapping : ChildrenOf(model_.trays.get())) {
        const SHORT tray = static_cast<GResourceMapping*>(mapping)->GetInternalId();
        if (tray == 19)
            continue; // the choice by media type, which no tray holds
        KvCString name;
        GDevMode record(&owner_, nullptr);
        EXPECT_EQ(record.GetSourceName(
                      settings.get(),
                      SHORT(static_cast<GResourceMapping*>(mapping)->GetExternalId()), name),
                  1)
            << tray;
    }
}

// The default settings, as they are committed, make a record that fits and comes back.
TEST_P(ReferencePrinterRecordTest, TheDefaultSettingsMakeARecordAndComeBack) {
    GDevMode written(&owner_, nullptr);
    Owned settings = CommittedSettings();
    ASSERT_EQ(written.StoreModel(settings.get()), 1);
    const WORD length = written.GetPrivateWord(GDevModeBase::kLengthOffset);
    EXPECT_GT(length, 0);
    EXPECT_LE(length, 902);

    const DEVMODEW& dm = *written.GetBuffer();
    EXPECT_EQ(dm.dmPaperSize, 9); // A4, the owner's default paper
    EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(dm.dmPrintQuality, 600);
    EXPECT_EQ(dm.dmYResolution, 600);
    EXPECT_EQ(dm.dmColor, DMCOLOR_COLOR);
    EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX);
    EXPECT_EQ(dm.dmCopies, 1);
    EXPECT_EQ(dm.dmDefaultSource, 7); // the automatic choice
    EXPECT_EQ(dm.dmFields & (DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE |
                             DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_COLLATE),
              DWORD(DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                    DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_COLLATE));

    std::vector<BYTE> out(1172);
    ASSERT_EQ(written.WriteRecord(reinterpret_cast<DEVMODEW*>(out.data())), 1);
    GDevMode read(&owner_, nullptr);
    EXPECT_EQ(read.IsCompatibleRecord(reinterpret_cast<DEVMODEW*>(out.data())), 1);
    EXPECT_EQ(read.MatchesPrivatePart(reinterpret_cast<DEVMODEW*>(out.data())), 1);
    ASSERT_EQ(read.LoadFromRecord(reinterpret_cast<DEVMODEW*>(out.data())), 1);
    for (uint32_t k : {260u, 265u, 323u, 324u, 325u, 253u, 291u, 292u, 258u, 266u, 269u, 248u})
        EXPECT_EQ(ValueOr(read.GetModel(), k, -1), ValueOr(settings.get(), k, -2)) << k;
    DWORD mask = 0;
    EXPECT_EQ(read.ValidatePublic(read.GetBuffer(), read.GetModel(), 1, mask), 1) << mask;
}

// The tree as the codec writes it.
std::string TreeBytes(MPersistentObject* settings) {
    std::string tree(GDevModeBase::kModelBufferSize, '\0');
    GSettingsTreeCodec codec;
    GOutputStreamHolder holder(tree.data(), DWORD(tree.size()), 1);
    if (!holder.Stream() || codec.WriteTree(settings, *holder.Stream(), holder, 0) != 1)
        return {};
    tree.resize(size_t(holder.Position()));
    return tree;
}

// The record's data area is zlib's compress() of the settings tree, zeros after it. A load
// brings back the printer's stored settings states that a commit leaves out; from then on a
// record loaded and stored again is the same record, byte for byte, round after round.
TEST_P(ReferencePrinterRecordTest, TheRecordHoldsTheTreeAsZlibCompressesIt) {
    Owned settings = CommittedSettings();
    const std::string tree = TreeBytes(settings.get());
    ASSERT_FALSE(tree.empty());
    uLongf packedSize = compressBound(uLong(tree.size()));
    std::string packed(packedSize, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                       reinterpret_cast<const Bytef*>(tree.data()), uLong(tree.size())),
              Z_OK);
    packed.resize(packedSize);

    GDevMode written(&owner_, nullptr);
    ASSERT_EQ(written.StoreModel(settings.get()), 1);
    ASSERT_EQ(written.GetPrivateWord(GDevModeBase::kLengthOffset), packed.size());
    const auto* bytes = reinterpret_cast<const char*>(written.GetBuffer());
    const std::string area(bytes + GDevModeBase::kDataOffset, GDevModeBase::kDataCapacity);
    EXPECT_EQ(area.substr(0, packed.size()), packed);
    EXPECT_EQ(area.substr(packed.size()), std::string(area.size() - packed.size(), '\0'));
    EXPECT_EQ(TreeBytes(written.GetModel()), tree) << "the held copy writes the same tree";

    std::vector<BYTE> record(GDevModeBase::kRecordSize);
    ASSERT_EQ(written.WriteRecord(reinterpret_cast<DEVMODEW*>(record.data())), 1);
    GDevMode read(&owner_, nullptr);
    ASSERT_EQ(read.LoadFromRecord(reinterpret_cast<DEVMODEW*>(record.data())), 1);
    for (uint32_t k : {365u, 366u, 368u})
        EXPECT_NE(read.GetModel()->FindByKey(k), nullptr) << k;
    std::vector<BYTE> loaded(GDevModeBase::kRecordSize);
    ASSERT_EQ(read.WriteRecord(reinterpret_cast<DEVMODEW*>(loaded.data())), 1);
    const std::string loadedTree = TreeBytes(read.GetModel());
    std::vector<BYTE> again(GDevModeBase::kRecordSize);
    for (int round = 0; round < 3; ++round) {
        GDevMode next(&owner_, nullptr);
        ASSERT_EQ(next.LoadFromRecord(reinterpret_cast<DEVMODEW*>(loaded.data())), 1);
        ASSERT_EQ(next.WriteRecord(reinterpret_cast<DEVMODEW*>(again.data())), 1);
        EXPECT_EQ(again, loaded) << "round " << round;
        EXPECT_EQ(TreeBytes(next.GetModel()), loadedTree) << "round " << round;
        ASSERT_EQ(read.LoadFromRecord(reinterpret_cast<DEVMODEW*>(loaded.data())), 1);
        ASSERT_EQ(read.WriteRecord(reinterpret_cast<DEVMODEW*>(again.data())), 1);
        EXPECT_EQ(again, loaded) << "the same object, round " << round;
    }
}

// Pages per sheet, borders and order are held once, in the layout section inside the document
// section, where the layout page writes them and where a search by key from the settings'
// root finds them. A record written while the document section held copies of its own,
// ahead of the layout section and never written by a page, comes back with the layout's
// values alone: four pages per sheet stay four for every reader.
TEST_P(ReferencePrinterRecordTest, PagesPerSheetAreHeldOnceAndARecordsStrayCopiesAreDropped) {
    Owned settings = CommittedSettings();
    MPersistentObject* document = settings->FindByKey(362);
    ASSERT_NE(document, nullptr);
    MPersistentObject* layout = document->FindByKey(329);
    ASSERT_NE(layout, nullptr);
    for (uint32_t k : {266u, 267u, 268u}) {
        EXPECT_EQ(settings->FindByKey(k), layout->FindByKey(k)) << k;
        EXPECT_NE(layout->FindByKey(k), nullptr) << k;
    }

    auto* pages = MClassCast<GValueAttribute>(layout->FindByKey(266));
    ASSERT_NE(pages, nullptr);
    pages->SetValue(4);
    // The copies stand first, as they stood ahead of the layout section.
    auto* older = new GState(362);
    for (uint32_t k : {266u, 267u, 268u})
        older->AddChild(new GValueAttribute(k == 266 ? 1 : 0, k));
    for (MPersistentObject* child : ChildrenOf(document))
        older->AddChild(child->CloneTree());
    ASSERT_TRUE(settings->ReplaceChild(document, older));
    delete older;
    ASSERT_EQ(ValueOr(settings.get(), 266, -1), 1) << "the stray copy, found first";

    GDevMode written(&owner_, nullptr);
    ASSERT_EQ(written.StoreModel(settings.get()), 1);
    std::vector<BYTE> record(GDevModeBase::kRecordSize);
    ASSERT_EQ(written.WriteRecord(reinterpret_cast<DEVMODEW*>(record.data())), 1);
    GDevMode read(&owner_, nullptr);
    ASSERT_EQ(read.LoadFromRecord(reinterpret_cast<DEVMODEW*>(record.data())), 1);
    MPersistentObject* model = read.GetModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(ValueOr(model, 266, -1), 4);
    MPersistentObject* readLayout = model->FindByKey(329);
    ASSERT_NE(readLayout, nullptr);
    for (uint32_t k : {266u, 267u, 268u})
        EXPECT_EQ(model->FindByKey(k), readLayout->FindByKey(k)) << k;
}

// What an application asks for reaches the model, and the record says it back.
TEST_P(ReferencePrinterRecordTest, AnApplicationsChoicesReachTheModel) {
    GDevMode record(&owner_, nullptr);
    Owned settings = CommittedSettings();
    DEVMODEW dm{};
    dm.dmSpecVersion = 0x0401;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                  DM_DUPLEX | DM_COLLATE;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmPaperSize = 1; // Letter
    dm.dmCopies = 3;
    dm.dmDefaultSource = 4; // the multi-purpose tray
    dm.dmPrintQuality = -4; // the best quality
    dm.dmDuplex = DMDUP_VERTICAL;
    dm.dmCollate = 1;
    ASSERT_EQ(record.PublicToModel(&dm, settings.get()), 1);
    EXPECT_EQ(ValueOr(settings.get(), 265, -1), 90);
    EXPECT_EQ(ValueOr(settings.get(), 260, -1), 1);
    EXPECT_EQ(ValueOr(settings.get(), 291, -1), 3);
    EXPECT_EQ(ValueOr(settings.get(), 258, -1), 6);
    EXPECT_EQ(ValueOr(settings.get(), 323, -1), 1200);
    EXPECT_EQ(ValueOr(settings.get(), 253, -1), 1); // the long edge of a landscape page
    EXPECT_EQ(ValueOr(settings.get(), 292, -1), 1);

    ASSERT_EQ(record.StoreModel(settings.get()), 1);
    const DEVMODEW& back = *record.GetBuffer();
    EXPECT_EQ(back.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(back.dmPaperSize, 1);
    EXPECT_EQ(back.dmCopies, 3);
    EXPECT_EQ(back.dmDefaultSource, 4);
    EXPECT_EQ(back.dmPrintQuality, 1200);
    EXPECT_EQ(back.dmDuplex, DMDUP_VERTICAL);
    EXPECT_EQ(back.dmCollate, 1);
}

// The device sheet's choices, as the installable options the printer stores. The paper feeder
// and output accessory they name are installed whatever the configuration's devices say when
// a record is read: a fresh driver object has not yet put them in.
struct Choice {
    uint32_t key;
    SHORT value;
    const char* text = nullptr; // for the accessories' names
};

void Apply(TestOwner& owner, const std::vector<Choice>& choices) {
    MPersistentObject* options = owner.installedOptions.get();
    for (const Choice& choice : choices) {
        if (choice.text)
            MClassCast<GStringAttribute>(options->FindByKey(choice.key))->SetValue(choice.text);
        else
            SetValueOf(options, choice.key, choice.value);
    }
}

// Every entry of the printer's installable options, with the settings of a document it governs:
// a record asks for them while the option is there and comes back, once the device sheet has
// taken it off, with what the printer prints without it. The entries that govern no setting of
// a document take nothing from a record when they change.
TEST_P(ReferencePrinterRecordTest, ARecordTakesWhatTheInstalledOptionsLetItHave) {
    Owned defaults(owner_.GetDefaultSettings());
    MPersistentObject* options = defaults->FindByKey(keys::kInstalledOptions);
    ASSERT_NE(options, nullptr);
    owner_.installedOptions.reset(options->CloneTree());
    // Everything installed: the duplex unit, the hard disk with collation by the printer, the
    // stacker and the feeder.
    const std::vector<Choice> everything = {{keys::kDuplexAvailable, 1},
                                            {keys::kMultiloomInstalled, 1},
                                            {keys::kPrinterCollates, 1},
                                            {keys::kOutputAccessory, 0, "STACKMERE 4-BIN"},
                                            {keys::kInputAccessory, 0, "XXXX1"}};
    using Settings = std::vector<std::pair<uint32_t, SHORT>>;
    const struct Row {
        uint32_t option;
        std::vector<Choice> with, without; // after everything installed
        Settings asked, now;               // none for an entry that governs no setting
    } rows[] = {
        {keys::kDuplexAvailable,
         {},
         {{keys::kDuplexAvailable, 0}},
         {{keys::kDuplex, 2}, {keys::kBooklet, 1}},
         {{keys::kDuplex, 0}, {keys::kBooklet, 0}}},
        {keys::kBackSide,
         {{keys::kDuplexAvailable, 0}, {keys::kBackSide, 1}},
         {{keys::kDuplexAvailable, 0}, {keys::kBackSide, 0}},
         {{keys::kDuplex, 1}},
         {{keys::kDuplex, 0}}},
        {keys::kMultiloomInstalled,
         {},
         {{keys::kMultiloomInstalled, 0}},
         {{keys::kJobStorage, 3}, {keys::kStoredJobPrivate, 1}, {keys::kJobStorageOption, 1}},
         {{keys::kJobStorage, 0}, {keys::kStoredJobPrivate, 0}, {keys::kJobStorageOption, 0}}},
        {keys::kPrinterCollates,
         {},
         {{keys::kPrinterCollates, 0}},
         {{keys::kCollate, 1}},
         {{keys::kCollate, 0}}},
        {keys::kOutputAccessory,
         {},
         {{keys::kOutputAccessory, 0, ""}},
         {{keys::kOutputBin, 32}},
         {{keys::kOutputBin, 1}}},
        // No reference printer has the stapling finisher: its name alone stands for it.
        {keys::kOutputAccessory,
         {{keys::kOutputAccessory, 0, setting_rules::kStaplingFinisher}},
         {{keys::kOutputAccessory, 0, "STACKMERE 4-BIN"}},
         {{keys::kStapling, 1}, {keys::kBookletMaker, 1}},
         {{keys::kStapling, 0}, {keys::kBookletMaker, 0}}},
        // The sources, and the source combo's picks that hold a tray: its last pick and the
        // first page's, which chooses the job's fuser variables.
        {keys::kInputAccessory,
         {},
         {{keys::kInputAccessory, 0, ""}},
         {{keys::kPaperSource, 2},
          {keys::kOtherPagesSource, 2},
          {keys::kBackCoverSource, 2},
          {keys::kLastSourcePick, 2},
          {keys::kMediaTypeSelector, 2}},
         {{keys::kPaperSource, 19},
          {keys::kOtherPagesSource, 19},
          {keys::kBackCoverSource, 19},
          {keys::kLastSourcePick, 19},
          {keys::kMediaTypeSelector, 19}}},
        // Edge-to-edge printing where the printer offers it (no page changes the offer).
        {keys::kEdgeToEdgeAvailable,
         {{keys::kEdgeToEdgeAvailable, 1}},
         {{keys::kEdgeToEdgeAvailable, 0}},
         {{keys::kEdgeToEdge, 1}},
         {{keys::kEdgeToEdge, 0}}},
        // The stacker's model, and the standard devices' (274, mirrored in 318), choose among
        // the models of a device; each device of these printers has one (another model's bins
        // are held back by the rule's own test).
        {keys::kOutputAccessoryModel, {}, {{keys::kOutputAccessoryModel, 0}}, {}, {}},
        {keys::kDeviceModel, {}, {{keys::kDeviceModel, 1}}, {}, {}},
        {keys::kDeviceModelMirror, {}, {{keys::kDeviceModelMirror, 1}}, {}, {}},
        // What the configuration page keeps for itself, the driver's work area and memory (the
        // memory box offers 64 and 128 MB, both enough for collation), the status of the
        // automatic configuration, the mailboxes' and media types' names, applications' own
        // collation (which the job's copies read), the fonts on the disk and the form-to-tray
        // assignments (which the sheet applies as it opens): none is a device a document's
        // setting asks for.
        {keys::kInstalledOptionsValue, {}, {{keys::kInstalledOptionsValue, 1}}, {}, {}},
        {keys::kWorkArea, {}, {{keys::kWorkArea, 100}}, {}, {}},
        {keys::kMemory, {}, {{keys::kMemory, 64}}, {}, {}},
        {keys::kDeviceQueryStatus, {}, {{keys::kDeviceQueryStatus, 2}}, {}, {}},
        {keys::kMailboxNames, {}, {}, {}, {}},
        {keys::kUserMediaNames, {}, {}, {}, {}},
        {keys::kNoApplicationCollation, {}, {{keys::kNoApplicationCollation, 1}}, {}, {}},
        {keys::kMassStorageFonts, {}, {{keys::kMassStorageFonts, 1}}, {}, {}},
        {keys::kFormToTray, {}, {}, {}, {}},
    };
    std::set<uint32_t> listed, held;
    for (const Row& row : rows)
        listed.insert(row.option);
    for (MPersistentObject* entry : ChildrenOf(options))
        held.insert(entry->Key());
    EXPECT_EQ(listed, held) << "every entry of the installable options has its row";

    // What every row asks for at once, which an option that governs nothing leaves alone.
    Settings all;
    for (const Row& row : rows)
        if (row.with.empty())
            all.insert(all.end(), row.asked.begin(), row.asked.end());
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "option " << row.option);
        const Settings& asked = row.asked.empty() ? all : row.asked;
        Owned settings = CommittedSettings();
        for (const auto& [key, value] : asked)
            SetValueOf(settings.get(), key, value);
        std::vector<Choice> with = everything;
        with.insert(with.end(), row.with.begin(), row.with.end());
        Apply(owner_, with);
        GDevMode written(&owner_, nullptr);
        ASSERT_EQ(written.StoreModel(settings.get()), 1);
        std::vector<BYTE> record(GDevModeBase::kRecordSize);
        ASSERT_EQ(written.WriteRecord(reinterpret_cast<DEVMODEW*>(record.data())), 1);
        for (const auto& [key, value] : asked)
            ASSERT_EQ(ValueOr(written.GetModel(), key, -1), value) << "with it, " << key;

        Apply(owner_, row.without);
        GDevMode read(&owner_, nullptr);
        ASSERT_EQ(read.LoadFromRecord(reinterpret_cast<DEVMODEW*>(record.data())), 1);
        const Settings& now = row.asked.empty() ? all : row.now;
        for (const auto& [key, value] : now)
            EXPECT_EQ(ValueOr(read.GetModel(), key, -1), value) << "without it, " << key;
    }
}

// The output language of the data files, in the build's order.
std::string LanguageName(size_t index) {
    const char* const names[] = {"Vql5", "PostScript", "XL"};
    return index < 3 ? names[index] : "Driver" + std::to_string(index);
}

INSTANTIATE_TEST_SUITE_P(Languages, ReferencePrinterRecordTest,
                         ::testing::ValuesIn(kReferenceDrivers),
                         [](const ::testing::TestParamInfo<ReferenceDriver>& driver) {
                             return LanguageName(driver.index);
                         });

} // namespace
