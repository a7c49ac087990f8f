#include "fonts/pages/GFontManager.h"
#include "fonts/storage/FontLocations.h"
#include "model/GValueAttribute.h"
#include "platform/ui/Controls.h"
#include "ui/pages/GDocumentOptionsBuild.h"
#include "ui/pages/GModalDialog.h"

#include "model/ModelKeys.h"
#include "tests/ui/pages/PageFixture.h"

namespace {

using namespace pagetest;

class FontManagerTest : public PageTest {
protected:
    void Set(uint32_t key, SHORT value) {
        if (!Session().MakeAccessor().SetValue(key, value))
            host_.settings->AddChild(std::make_unique<GValueAttribute>(value, key));
    }
    GPrinterContext& Printer() { return *Session().DriverObject(); }
};

TEST_F(FontManagerTest, TheCollateBoxFollowsThePrinterCollatingAndStoresItsState) {
    struct Case {
        SHORT collates, appCollate;
        bool enabled, checked;
    };
    const Case cases[] = {
        {0, 1, false, false}, {0, 0, false, false}, {1, 1, true, true}, {1, 0, true, false}};
    for (const Case& c : cases) {
        Set(keys::kPrinterCollates, c.collates);
        Set(keys::kNoApplicationCollation, c.appCollate);
        auto dialog = GDocumentOptionsBuild::MakeMemoryDialog(Session(), nullptr);
        desktop::queueAction([&](HWND memory) {
            HWND box = GetDlgItem(memory, 7062);
            EXPECT_EQ(IsWindowEnabled(box) != FALSE, c.enabled) << c.collates << c.appCollate;
            EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED, c.checked);
            if (c.enabled) {
                desktop::click(box);
                EXPECT_EQ(Setting(keys::kNoApplicationCollation), c.checked ? 0 : 1);
            }
            desktop::click(GetDlgItem(memory, IDCANCEL));
        });
        dialog->RunDialog(nullptr, 0);
        EXPECT_EQ(desktop::pendingActions(), 0u);
    }
}

TEST_F(FontManagerTest, SettingTheCurrentValueSwitchesNothing) {
    Set(keys::kMassStorageFonts, 1);
    ASSERT_TRUE(SetMassStorageDeviceState(Printer(), 6, kMassStorageNoFile));
    GFontManager manager(&Session());
    manager.SetValue(1);
    EXPECT_EQ(GetMassStorageDeviceState(Printer(), 6), DWORD(kMassStorageNoFile));
    manager.SetValue(0);
    EXPECT_EQ(GetMassStorageDeviceState(Printer(), 6), DWORD(kMassStorageOff));
    EXPECT_EQ(Setting(keys::kMassStorageFonts), 0);
    manager.SetValue(1);
    EXPECT_EQ(GetMassStorageDeviceState(Printer(), 6), DWORD(kMassStorageNoFile))
        << "no path: no file";
    EXPECT_TRUE(IsMassStorageFontsOn(Printer()));
}

} // namespace
