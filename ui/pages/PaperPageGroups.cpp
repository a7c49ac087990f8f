/*
 * Adds the paper page's first-page, paper type and paper source groups. Each group pairs a feature
 * bound to the session with a wrapper. The wrapper ties the feature to the dialog controls listed
 * in its zero-terminated table, and the groups are added in the order of the AddGroup calls.
 */
#include "ui/pages/PaperPageGroups.h"

#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GCustomPaperSizeFeature.h"
#include "ui/pages/GDiffFirstTabs.h"
#include "ui/pages/GMediaTypeItem.h"
#include "ui/pages/GPaperSourceFeature.h"

namespace {

// Each table lists {control id, value} entries and ends with {0, 0}, which marks its end for the
// wrapper.
constexpr GControlEntry kTabsTable[] = {{2010, 216}, {2011, 0}, {2012, 0}, {0, 0}};
constexpr GControlEntry kDiffFirstTable[] = {{2022, 214}, {2023, 214}, {0, 0}};
constexpr GControlEntry kBackCoverTable[] = {{2056, 11110003}, {2057, 11110001}, {2058, 11110000},
                                             {2059, 0},        {2060, 0},        {0, 0}};
constexpr GControlEntry kCustomSizeTable[] = {{2016, 0}, {0, 0}};
constexpr GControlEntry kMediaTypeTable[] = {{2018, 203}, {2017, 0xFFFFFFFF}, {0, 0}};
constexpr GControlEntry kPaperSourceTable[] = {{2019, 0}, {2020, 0}, {0, 0}};

} // namespace

// These three groups go onto the page before the paper size group that the builder adds after
// them.
void AddFirstPageGroups(GPageBuild& build) {
    GUISession* session = &build.session;
    build.page.AddGroup(std::make_unique<GDiffFirstTabsWrapper>(
        std::make_unique<GDiffFirstTabsFeature>(session), kTabsTable));
    build.page.AddGroup(std::make_unique<GDiffFirstCheckWrapper>(
        std::make_unique<GDiffFirstFeature>(session), kDiffFirstTable));
    build.page.AddGroup(std::make_unique<GBackCoverModeWrapper>(
        std::make_unique<GBackCoverModeFeature>(session), kBackCoverTable));
}

// The custom-size button comes first, then the media type combo, then the source; each gets its
// own feature object for the same session.
void AddPaperSourceGroups(GPageBuild& build) {
    GUISession* session = &build.session;
    build.page.AddGroup(std::make_unique<GCustomSizeButtonWrapper>(
        std::make_unique<GCustomPaperSizeFeature>(session), kCustomSizeTable));
    build.page.AddGroup(std::make_unique<GMediaTypeComboWrapper>(
        std::make_unique<GMediaTypeItem>(session), kMediaTypeTable));
    build.page.AddGroup(std::make_unique<GPaperSourceWrapper>(
        std::make_unique<GPaperSourceFeature>(session), kPaperSourceTable));
}
