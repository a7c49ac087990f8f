// The groups of the pages of both sheets, installed with the built-in plug-in's page
// builders when the layer loads. Each page's groups come in the order the page lists them;
// the owner-drawn About button closes every page.
#include "model/ModelKeys.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/UIPlugin.h"
#include "ui/pages/GAboutFeature.h"
#include "ui/pages/GAccessoryWrappers.h"
#include "ui/pages/GBookletWrapper.h"
#include "ui/pages/GColorPage.h"
#include "ui/pages/GDocumentOptionsBuild.h"
#include "ui/pages/GFeatureLocks.h"
#include "ui/pages/GFormToTrayWrapper.h"
#include "ui/pages/GNumberEditWrapper.h"
#include "ui/pages/GOrientationWrapper.h"
#include "ui/pages/GOutputBinWrapper.h"
#include "ui/pages/GPagesPerSheetWrapper.h"
#include "ui/pages/GPaperSizeWrapper.h"
#include "ui/pages/GPictureWrapper.h"
#include "ui/pages/GPostScriptPage.h"
#include "ui/pages/GQualityFeatures.h"
#include "ui/pages/GQuickSetWrapper.h"
#include "ui/pages/GSamplePage.h"
#include "ui/pages/GScalingWrapper.h"
#include "ui/pages/GWatermarkWrappers.h"
#include "ui/pages/PaperPageGroups.h"

namespace {

// The owner-drawn About button, the same control on every page.
constexpr DWORD kAboutControl = 11525;
constexpr GControlEntry kAboutTable[] = {{kAboutControl, 0}, {0, 0}};

// Page 1000: copies (setting 291 within range 199), orientation, the About push button.
constexpr GControlEntry kCopiesTable[] = {
    {1021, 101}, {1022, 101}, {1024, 101}, {1023, 101}, {0, 0}};
constexpr GControlEntry kOrientationTable[] = {{1031, 102}, {1032, 103}, {1033, 104}, {0, 0}};
constexpr GControlEntry kAboutButtonTable[] = {{1050, 105}, {0, 0}};

void AddAbout(GPageBuild& build) {
    build.page.AddGroup(std::make_unique<GAboutWrapper>(
        std::make_unique<GAboutFeature>(&build.session), kAboutTable));
}

void BuildPage1000(GPageBuild& build) {
    GUISession* session = &build.session;
    build.page.AddGroup(std::make_unique<GNumberEditWrapper>(
        std::make_unique<GRangeFeatureItem>(session, keys::kCopies, keys::kCopiesRange),
        kCopiesTable));
    build.page.AddGroup(std::make_unique<GOrientationWrapper>(
        std::make_unique<GNumberEditFeature>(session, keys::kOrientation), kOrientationTable));
    build.page.AddGroup(std::make_unique<GAboutButtonWrapper>(
        std::make_unique<GAboutFeature>(session), kAboutButtonTable));
    AddAbout(build);
    AddQuickSetGroup(build);
    AddSamplePage(build);
}

// Page 2000: the first-page tabs, the paper size combo with its dimensions, the paper type and
// source.
constexpr GControlEntry kPaperSizeTable[] = {{2015, 202}, {2014, 215}, {2013, 0}, {0, 0}};

void BuildPage2000(GPageBuild& build) {
    AddFirstPageGroups(build);
    build.page.AddGroup(std::make_unique<GPaperSizeWrapper>(
        std::make_unique<GPaperSizeDisplayFeature>(&build.session), kPaperSizeTable));
    AddPaperSourceGroups(build);
    AddTrayPicture(build);
    AddAbout(build);
    AddQuickSetGroup(build);
    AddSamplePage(build);
}

// Page 3000: pages per sheet (count, up-down, order, borders, the layout picture and the
// count's label), the booklet check box and the booklet's list.
constexpr GControlEntry kPagesPerSheetTable[] = {{3015, 0}, {3016, 0}, {3019, 0}, {3040, 0},
                                                 {3041, 0}, {3017, 0}, {0, 0}};
constexpr GControlEntry kBookletCheckTable[] = {{3024, 0}, {3024, 0}, {0, 0}};
constexpr GControlEntry kBookletTable[] = {{3025, 0}, {3025, 0}, {0, 0}};

void BuildPage3000(GPageBuild& build) {
    GUISession* session = &build.session;
    GDocumentOptionsBuild::AddDuplexGroups(build);
    build.page.AddGroup(std::make_unique<GPagesPerSheetWrapper>(
        std::make_unique<GPagesPerSheetFeature>(session), kPagesPerSheetTable));
    GDocumentOptionsBuild::AddHint(build, 3018, 41);
    build.page.AddGroup(std::make_unique<GBookletCheckWrapper>(
        std::make_unique<GBookletFeature>(session), kBookletCheckTable));
    build.page.AddGroup(std::make_unique<GBookletWrapper>(
        std::make_unique<GBookletFeature>(session), kBookletTable));
    GDocumentOptionsBuild::AddHint(build, 3026, 47);
    GDocumentOptionsBuild::AddFinishingGroups(build);
    AddQualityGroups(build);
    build.rule = std::make_unique<GFeatureLock41>(session, &build.page);
    AddAbout(build);
    AddQuickSetGroup(build);
    AddSamplePage(build);
}

// Page 6000: printing on another paper, the scale, and the watermark with its first-page box.
constexpr GControlEntry kFitToPaperTable[] = {{6024, 507}, {6033, 508}, {6034, 509}, {0, 0}};
constexpr GControlEntry kScaleTable[] = {{6021, 505}, {6022, 505}, {6023, 506}, {0, 0}};

void BuildPage6000(GPageBuild& build) {
    GUISession* session = &build.session;
    GDocumentOptionsBuild::AddEffectsPicture(build);
    build.page.AddGroup(std::make_unique<GFitToLetterWrapper>(
        std::make_unique<GScalingFeature>(session), kFitToPaperTable));
    build.page.AddGroup(std::make_unique<GScalingWrapper>(
        std::make_unique<GScalePercentFeature>(session), kScaleTable));
    AddWatermarkGroups(build);
    GDocumentOptionsBuild::AddEffectsGroups(build);
    AddAbout(build);
    AddQuickSetGroup(build);
    AddSamplePage(build);
}

// Page 4000: the destination features, the output bin and the bin picture.
void BuildPage4000(GPageBuild& build) {
    GDocumentOptionsBuild::AddDestinationGroups(build);
    AddOutputBinGroups(build);
    AddBinPicture(build);
    AddAbout(build);
    AddQuickSetGroup(build);
    AddSamplePage(build);
}

// Page 6500: the PostScript options.
void BuildPage6500(GPageBuild& build) {
    BuildPostScriptPage(build);
    AddAbout(build);
    AddQuickSetGroup(build);
    AddSamplePage(build);
}

// Page 14000: the colour page.
void BuildPage14000(GPageBuild& build) {
    BuildColorPage(build);
    AddAbout(build);
    AddQuickSetGroup(build);
    AddSamplePage(build);
}

// Page 12000: the form-to-tray assignments.
void BuildPage12000(GPageBuild& build) {
    AddFormToTrayGroups(build);
    AddAbout(build);
}

// Page 7000: the configuration, the accessories, the device update and the tray picture.
void BuildPage7000(GPageBuild& build) {
    GDocumentOptionsBuild::AddConfigurationGroups(build);
    AddAccessoryGroups(build);
    GDocumentOptionsBuild::AddDeviceUpdateGroup(build);
    AddTrayPicture(build);
    AddAbout(build);
}

const bool kInstalled = [] {
    using namespace UIPlugin;
    GPageBuilders::Install(kPage1000.templateId, &BuildPage1000);
    GPageBuilders::Install(kPage2000.templateId, &BuildPage2000);
    GPageBuilders::Install(kPage3000.templateId, &BuildPage3000);
    GPageBuilders::Install(kPage4000.templateId, &BuildPage4000);
    GPageBuilders::Install(kPage6000.templateId, &BuildPage6000);
    GPageBuilders::Install(kPage6500.templateId, &BuildPage6500);
    GPageBuilders::Install(kPage14000.templateId, &BuildPage14000);
    GPageBuilders::Install(kPage7000.templateId, &BuildPage7000);
    GPageBuilders::Install(kPage12000.templateId, &BuildPage12000);
    return true;
}();

} // namespace
