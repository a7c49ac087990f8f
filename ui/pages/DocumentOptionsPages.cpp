/*
 * Builds the control groups of the document and device option pages and of their modal dialogs,
 * called by page builders with a GPageBuild that holds the page and the session. Each group joins
 * an element or feature item made over the session with a wrapper and a table of control entries,
 * and AddGroup takes ownership of it through its unique_ptr. A hint is a one-control group bound
 * to a feature number. The held-job, watermark and memory dialogs are built whole while the page
 * is built, with no owner window, and handed to the groups whose buttons open them.
 */
#include "model/ModelKeys.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GCheckFamily.h"
#include "ui/pages/GConfigWrappers.h"
#include "ui/pages/GDialogButtonWrapper.h"
#include "ui/pages/GDocumentOptions.h"
#include "ui/pages/GDocumentOptionsBuild.h"
#include "ui/pages/GJobStorage.h"
#include "ui/pages/GModalDialog.h"
#include "ui/pages/GWatermarkWrappers.h"

namespace GDocumentOptionsBuild {

namespace {

// Page 3000.
constexpr GControlEntry kLayoutTable[] = {{3010, 0}, {3030, 0}, {0, 0}};
// Every table here closes with a {0, 0} entry, since a group is handed only a pointer to its table
// and no count.
constexpr GControlEntry kDuplexTable[] = {{3011, 302}, {3012, 303}, {0, 0}};
constexpr GControlEntry kFinishingTable[] = {{3031, 0}, {3033, 0}, {0, 0}};
// Each hint control is paired with a feature number and passed to AddHint, so changing one of the
// two changes which feature that control reports.
constexpr DWORD kDuplexHint = 3013;
constexpr uint32_t kDuplexFeature = 29;

// Page 4000 and the held-job dialog.
constexpr WORD kJobStorageDialog = 11000;
constexpr WORD kJobStorageHelp = 412;
constexpr GControlEntry kDestinationTable[] = {{4017, DWORD(-1)}, {4018, 410}, {4019, 411}, {0, 0}};
constexpr GControlEntry kJobStorageTable[] = {{11003, 413},
                                              {11004, DWORD(-1)},
                                              {11005, 415},
                                              {11006, 416},
                                              {11007, 417},
                                              {11018, 420},
                                              {11009, 418},
                                              {11010, DWORD(-1)},
                                              {11011, 419},
                                              {11019, DWORD(-1)},
                                              {11012, DWORD(-1)},
                                              {11013, 414},
                                              {11015, DWORD(-1)},
                                              {11017, DWORD(-1)},
                                              {11008, DWORD(-1)},
                                              {11016, DWORD(-1)},
                                              {0, 0}};
constexpr DWORD kDestinationHint = 4026;
constexpr uint32_t kDestinationFeature = 117;

// Page 6000 and the watermark dialog.
constexpr GControlEntry kPictureTable[] = {{6019, 0}, {0, 0}};
constexpr GControlEntry kWatermarkEditTable[] = {{6013, 502}, {0, 0}};
constexpr DWORD kScaleHint = 6025, kOtherPaperHint = 6026, kWatermarkHint = 6014;
constexpr uint32_t kScaleFeature = 44, kOtherPaperFeature = 50, kWatermarkFeature = 74;

// Page 7000 and the memory dialog.
constexpr GControlEntry kConfigurationTable[] = {{7013, 0}, {0, 0}};
constexpr GControlEntry kCollationTable[] = {{7024, 0}, {0, 0}};
constexpr GControlEntry kDuplexUnitTable[] = {{7023, 607}, {0, 0}};
constexpr GControlEntry kDeviceUpdateTable[] = {{7052, 605}, {0, 0}};
constexpr GControlEntry kMemoryButtonTable[] = {{7049, 6180}, {0, 0}};
constexpr DWORD kConfigurationHint = 7021, kCollationHint = 7025;
constexpr uint32_t kConfigurationFeature = 62, kCollationFeature = 146;
constexpr WORD kMemoryDialog = 7500;
constexpr WORD kMemoryHelp = 618;
constexpr GControlEntry kWorkAreaTable[] = {{7041, 0}, {7042, 0}, {0, 0}};
constexpr GControlEntry kMemoryTable[] = {{7091, 0}, {7092, 0}, {0, 0}};
constexpr GControlEntry kOverrideTable[] = {{7067, 627}, {0, 0}};
constexpr GControlEntry kMultiloomTable[] = {{7046, 0}, {7061, 0}, {0, 0}};
constexpr GControlEntry kFontDimmTable[] = {{7071, 0}, {7047, 614}, {7048, 615}, {0, 0}};
constexpr GControlEntry kAppCollateTable[] = {{7062, 0}, {0, 0}};
// The debug template.
constexpr GControlEntry kCompressionTable[] = {{10021, 0}, {10022, 0}, {0, 0}};

// Until font management provides the font DIMM item, no DIMM is offered and the group
// stays hidden rather than showing controls that do nothing.
class GNoFontDimms : public GFontDimmItem {
public:
    using GFontDimmItem::GFontDimmItem;
    // Every override answers 0, so no DIMM value is ever read or stored and RunDimmDialog returns
    // without opening anything.
    int Offered() override { return 0; }
    SHORT Value() override { return 0; }
    int SetValue(SHORT) override { return 0; }
    INT_PTR RunDimmDialog(HWND) override { return 0; }
};

} // namespace

// The layout radios sit over a plain GUIElement with no feature behind them, while the duplex pair
// sits over GDuplexFeature. The duplex hint follows as its own group.
void AddDuplexGroups(GPageBuild& build) {
    GUISession* session = &build.session;
    build.page.AddGroup(std::make_unique<GDocumentOptionsLayout>(
        std::make_unique<GUIElement>(session), kLayoutTable));
    build.page.AddGroup(
        std::make_unique<GDuplexWrapper>(std::make_unique<GDuplexFeature>(session), kDuplexTable));
    AddHint(build, kDuplexHint, kDuplexFeature);
}

// The table names only the given control, and the item comes from GFixedPairItem::ForFeature over
// the build's session. For example, AddHint(build, 3013, 29) makes the duplex hint.
void AddHint(GPageBuild& build, DWORD control, uint32_t feature) {
    const GControlEntry table[] = {{control, 0}, {0, 0}};
    build.page.AddGroup(
        std::make_unique<GHintWrapper>(GFixedPairItem::ForFeature(&build.session, feature), table));
}

// The two finishing radios, 3031 and 3033, are driven by the quality preset item.
void AddFinishingGroups(GPageBuild& build) {
    build.page.AddGroup(std::make_unique<GFinishingRadioWrapper>(
        std::make_unique<GQualityPresetItem>(&build.session), kFinishingTable));
}

// Template 11000 with help 412, holding a single group of sixteen controls over the job storage
// feature. The owner may be null, as AddDestinationGroups passes it.
std::unique_ptr<GModalDialog> MakeJobStorageDialog(GUISession& session, HWND owner) {
    auto dialog =
        std::make_unique<GModalDialog>(kJobStorageDialog, &session, owner, kJobStorageHelp);
    dialog->AddGroup(std::make_unique<GJobStorageWrapper>(
        std::make_unique<GJobStorageFeature>(&session), kJobStorageTable));
    return dialog;
}

void AddDestinationGroups(GPageBuild& build) {
    GUISession* session = &build.session;
    // The group's item is a lock state over the destination features lock key, not a feature, and
    // the group owns the held-job dialog, which is built here, once per page build.
    build.page.AddGroup(std::make_unique<GDestinationFeaturesWrapper>(
        std::make_unique<GLockStateItem>(session, keys::kDestinationFeaturesLock),
        kDestinationTable, MakeJobStorageDialog(build.session, nullptr)));
    AddHint(build, kDestinationHint, kDestinationFeature);
}

void AddEffectsPicture(GPageBuild& build) {
    build.page.AddGroup(std::make_unique<GBitmapWrapper>(
        std::make_unique<GUIElement>(&build.session), kPictureTable));
}

// The order on the page is the scale hint, the other-paper hint, the watermark edit button with
// its dialog and edit steps, and then the watermark hint.
void AddEffectsGroups(GPageBuild& build) {
    GUISession* session = &build.session;
    AddHint(build, kScaleHint, kScaleFeature);
    AddHint(build, kOtherPaperHint, kOtherPaperFeature);
    build.page.AddGroup(std::make_unique<GWatermarkEditButton>(
        std::make_unique<GUIElement>(session), kWatermarkEditTable,
        MakeWatermarkDialog(*session, nullptr), MakeWatermarkEditSteps(*session)));
    AddHint(build, kWatermarkHint, kWatermarkFeature);
}

// Combo box for the 927 feature and check box for the 310 feature, each followed by its hint, then
// the duplex unit check box.
void AddConfigurationGroups(GPageBuild& build) {
    GUISession* session = &build.session;
    build.page.AddGroup(std::make_unique<GKey927ComboWrapper>(
        std::make_unique<GKey927Feature>(session), kConfigurationTable));
    AddHint(build, kConfigurationHint, kConfigurationFeature);
    build.page.AddGroup(std::make_unique<GKey310CheckWrapper>(
        std::make_unique<GKey310Feature>(session), kCollationTable));
    AddHint(build, kCollationHint, kCollationFeature);
    build.page.AddGroup(std::make_unique<GConfigCheckWrapper>(
        std::make_unique<GDuplexUnitFeature>(session), kDuplexUnitTable));
}

void AddDeviceUpdateGroup(GPageBuild& build) {
    // The memory dialog's button is never locked: a plain element.
    build.page.AddGroup(std::make_unique<GDialogButtonWrapper>(
        std::make_unique<GUIElement>(&build.session), kMemoryButtonTable,
        MakeMemoryDialog(build.session, nullptr)));
    // The device update button also sits over a plain element, with no feature behind it.
    build.page.AddGroup(std::make_unique<GDeviceUpdateWrapper>(
        std::make_unique<GUIElement>(&build.session), kDeviceUpdateTable));
}

// Template 7500 with help 618. Groups are added for work area, memory, paper override, multiloom,
// the optional application collate and font DIMMs, in that order.
std::unique_ptr<GModalDialog> MakeMemoryDialog(GUISession& session, HWND owner) {
    auto dialog = std::make_unique<GModalDialog>(kMemoryDialog, &session, owner, kMemoryHelp);
    dialog->AddGroup(std::make_unique<GDecimalEntryWrapper>(
        std::make_unique<GRangeFeatureItem>(&session, keys::kWorkArea, keys::kMemoryRange),
        kWorkAreaTable));
    dialog->AddGroup(std::make_unique<GNumberEntryWrapper>(
        std::make_unique<GFeatureItem>(&session, keys::kMemory), kMemoryTable,
        GNumberRule(GNumberRule::kList, {64, 128})));
    dialog->AddGroup(std::make_unique<GConfigCheckWrapper>(
        std::make_unique<GPaperOverrideFeature>(&session), kOverrideTable, true));
    dialog->AddGroup(std::make_unique<GMultiloomCheckWrapper>(
        std::make_unique<GMultiloomFeature>(&session), kMultiloomTable));
    // The collate group exists only when a collate maker has been installed. Otherwise control
    // 7062 gets no group in this dialog.
    if (GFontDimmItem::CollateGroupMaker collate = GFontDimmItem::InstalledCollateMaker())
        dialog->AddGroup(collate(session, kAppCollateTable));
    GFontDimmItem::Maker maker = GFontDimmItem::InstalledMaker();
    // Both a missing maker and a maker that returns null fall back to GNoFontDimms, so the wrapper
    // below always receives an item.
    std::unique_ptr<GFontDimmItem> dimms = maker ? maker(session) : nullptr;
    if (!dimms)
        dimms = std::make_unique<GNoFontDimms>(&session);
    // The fonts check box switches the DIMM fonts in the printer's data at once (the DIMM
    // dialog it opens lists what is switched on): a Cancel puts that back with the settings.
    dialog->WhenEnded(
        [item = dimms.get()](INT_PTR result) { item->DialogEnded(result != IDCANCEL); });
    // The pointer captured by WhenEnded was taken before this move. After the move dimms is empty,
    // and the item lives as long as the wrapper that the dialog owns. OK calls DialogEnded(true),
    // and Cancel calls DialogEnded(false).
    dialog->AddGroup(std::make_unique<GFontDimmWrapper>(std::move(dimms), kFontDimmTable));
    return dialog;
}

// Two radios over the raster compression key.
void AddDebugGroups(GPageBuild& build) {
    build.page.AddGroup(std::make_unique<GConfigRadioWrapper>(
        std::make_unique<GFeatureItem>(&build.session, keys::kRasterCompression),
        kCompressionTable));
}

} // namespace GDocumentOptionsBuild
