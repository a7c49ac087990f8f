#include "ui/framework/UIPlugin.h"

#include "model/GConfiguration.h"
#include "model/ModelKeys.h"
#include "ui/framework/ConfigToSettings.h"
#include "ui/framework/GInterlockRule.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/GUIDataSessionHost.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/services/osfactry.h"

#include <map>
#include <memory>
#include <new>

namespace {

// What one GUIData's initialisation made: the session over its record (with the host the
// session reads the record through) and one load of the resource library.
struct PluginObjects {
    explicit PluginObjects(GUIData& data) : host(data), session(host) {}
    GUIDataSessionHost host;
    GUISession session;
};

// The records this plug-in filled pages for, with what it made for each. UI_DESTROY
// releases only what is here: it also runs after a pass that only counted, for a record
// this plug-in never filled, and a second time for the same record.
std::map<const GUIData*, std::unique_ptr<PluginObjects>>& Made() {
    static std::map<const GUIData*, std::unique_ptr<PluginObjects>> made;
    return made;
}

GUIDriver* DriverOf(const GUIData& data) {
    return data.driver ? dynamic_cast<GUIDriver*>(data.driver) : nullptr;
}

bool HasPostScriptDriver(GUIDriver* driver) {
    MPersistentObject* configuration = driver ? driver->GetConfiguration() : nullptr;
    MPersistentObject* section =
        configuration ? configuration->FindByKey(keys::kOutputDriverNode) : nullptr;
    MPersistentObject* output = section ? section->FindByKey(keys::kOutputDriver) : nullptr;
    return output && output->IsClassId(UIPlugin::kPostScriptClass);
}

// Fills the record with the page and its groups; a rule the builder hands back joins the
// session's listeners at once.
// The page ties itself to the record, and the sheet deletes it when it lets the page go.
// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
void BuildPage(PROPSHEETPAGEW& record, GUISession& session, const UIPlugin::PageSpec& spec) {
    auto* page = new (std::nothrow) GPropertyPage(&record, UIHelpers::GetUIResourceHandle(),
                                                  spec.templateId, &session, 1, spec.helpId);
    if (!page)
        return;
    if (GPageBuilders::Builder builder = GPageBuilders::Find(spec.templateId)) {
        GPageBuild build{*page, session, nullptr};
        builder(build);
        if (build.rule)
            session.AddListener(std::move(build.rule));
    }
}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

} // namespace

DWORD WINAPI UI_INTERFACEVERSION() { return kUIInterfaceVersion; }

WORD WINAPI UI_INITIALIZE(GUIData* data, DWORD firstPage) {
    // Without the driver object there are no pages to build, so none are asked for.
    GUIDriver* driver = data ? DriverOf(*data) : nullptr;
    if (!driver)
        return 0;
    const bool postScript = HasPostScriptDriver(driver);
    const bool colourPage = driver && driver->GetColourCapability() == 1;
    const bool document = (data->pageKind & GUIData::kDocumentPages) != 0;
    const bool device = (data->pageKind & GUIData::kDevicePages) != 0;
    WORD count = 0;
    if (document)
        count = WORD((colourPage ? 6 : 5) + (postScript ? 1 : 0));
    if (device)
        count = WORD(count + 2);
    if (!data->pages)
        return count;
    if (Made().count(data))
        return 0;

    if (!UIHelpers::GetUIModuleHandle())
        if (GOSFactory* factory = GOSFactory::Instance())
            UIHelpers::SetUIModuleHandle(factory->GetModuleHandle());
    const KvWString library = driver->GetResourceLibraryPath();
    if (library.length() == 0 || !UIHelpers::LoadResourceLibrary(library.data()))
        return 0;
    auto made = std::unique_ptr<PluginObjects>(new (std::nothrow) PluginObjects(*data));
    if (!made) {
        UIHelpers::FreeResourceLibrary();
        return 0;
    }
    GUISession& session = made->session;
    data->plugin = &session;
    Made()[data] = std::move(made);

    // The pages of this sheet, in order; only the records the host made are filled.
    std::vector<UIPlugin::PageSpec> pages;
    if (document) {
        pages = {UIPlugin::kPage3000, UIPlugin::kPage6000, UIPlugin::kPage2000,
                 UIPlugin::kPage4000};
        if (postScript)
            pages.push_back(UIPlugin::kPage6500);
        pages.push_back(UIPlugin::kPage1000);
        if (colourPage)
            pages.push_back(UIPlugin::kPage14000);
    }
    if (device) {
        pages.push_back(UIPlugin::kPage12000);
        pages.push_back(UIPlugin::kPage7000);
    }
    WORD filled = 0;
    for (const UIPlugin::PageSpec& spec : pages) {
        const DWORD index = firstPage + filled;
        if (index >= data->pageCount)
            break;
        BuildPage(data->pages[index], session, spec);
        ++filled;
    }
    if (count > 0)
        RegisterInterlockRules(session);
    return filled;
}

WORD WINAPI UI_DESTROY(GUIData* data) {
    if (!data)
        return 0;
    auto found = Made().find(data);
    if (found == Made().end())
        return 0;
    HMODULE library = UIHelpers::GetUIResourceHandle();
    if (data->pages)
        for (WORD i = 0; i < data->pageCount; ++i) {
            PROPSHEETPAGEW& record = data->pages[i];
            if (!library || record.hInstance != library)
                continue;
            delete GPropertyPage::FromRecord(&record);
        }
    if (data->plugin == &found->second->session)
        data->plugin = nullptr;
    Made().erase(found);
    UIHelpers::FreeResourceLibrary();
    return 0;
}

// The answer is 0 whatever was copied: the sheet host would take any other answer as a
// failure of this plug-in.
WORD WINAPI UI_CONFIGTOSETTINGS(GUIData* data) {
    if (!data)
        return 0;
    try {
        ConfigToSettings::Convert(data->modelRoot, data->settings);
    } catch (...) {
        // Out of memory part way: what was copied stays, and the caller is not told.
    }
    return 0;
}

WORD WINAPI UI_SETTINGSTOCONFIG(GUIData*) { return 0; }
