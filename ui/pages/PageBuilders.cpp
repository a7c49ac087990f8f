// The groups of the pages of both sheets, installed with the built-in plug-in's page
// builders when the layer loads. Each page's groups come in the order the page lists them;
// the owner-drawn About button closes every page.
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/UIPlugin.h"
#include "ui/pages/GAboutFeature.h"
#include "ui/pages/GNumberEditWrapper.h"
#include "ui/pages/GOrientationWrapper.h"

namespace {

// The owner-drawn About button, the same control on every page.
constexpr DWORD kAboutControl = 11525;
constexpr GControlEntry kAboutTable[] = {{kAboutControl, 0}, {0, 0}};

// Page 1000: copies (setting 291 within range 199), orientation, the About push button.
constexpr uint32_t kCopiesKey = 291;
constexpr uint32_t kCopiesRangeKey = 199;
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
        std::make_unique<GRangeFeatureItem>(session, kCopiesKey, kCopiesRangeKey), kCopiesTable));
    build.page.AddGroup(std::make_unique<GOrientationWrapper>(
        std::make_unique<GNumberEditFeature>(session, GOrientationWrapper::kRotationKey),
        kOrientationTable));
    build.page.AddGroup(std::make_unique<GAboutButtonWrapper>(
        std::make_unique<GAboutFeature>(session), kAboutButtonTable));
    AddAbout(build);
}

// The pages whose own groups arrive with their features: the About button so far.
void BuildAboutOnly(GPageBuild& build) { AddAbout(build); }

const bool kInstalled = [] {
    using namespace UIPlugin;
    for (const PageSpec& page :
         {kPage3000, kPage6000, kPage2000, kPage4000, kPage6500, kPage14000, kPage12000, kPage7000})
        GPageBuilders::Install(page.templateId, &BuildAboutOnly);
    GPageBuilders::Install(kPage1000.templateId, &BuildPage1000);
    return true;
}();

} // namespace
