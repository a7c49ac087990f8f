/*
 * Drives the memory dialog made by GDocumentOptionsBuild, and a GFontManager, against the
 * session's settings and the printer's font storage data, checking that both agree with what the
 * dialog shows. Each dialog test queues an action before RunDialog. The action runs while the
 * modal dialog is up, checks or clicks controls, and ends by clicking a closing button so
 * RunDialog can return. Cases share one session, so every case first rewrites each value it reads.
 */
#include "fonts/pages/GFontManager.h"
#include "fonts/storage/FontLocations.h"
#include "model/GValueAttribute.h"
#include "platform/kernel/WinPath.h"
#include "platform/ui/Controls.h"
#include "ui/pages/GDocumentOptionsBuild.h"
#include "ui/pages/GModalDialog.h"

#include "model/ModelKeys.h"
#include "tests/fonts/storage/FontFileBuilders.h"
#include "tests/support/TempDir.h"
#include "tests/ui/pages/PageFixture.h"

#include <fstream>
#include <optional>
#include <string>

namespace {

using namespace pagetest;

class FontManagerTest : public PageTest {
protected:
    // When the accessor's SetValue fails, the value is added as a new GValueAttribute child of
    // host_.settings instead, so a case can set a key whether or not it was there.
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
    // Without printer collation the box is disabled whatever kNoApplicationCollation holds; with
    // it, the box is checked exactly when that key is 1.
    const Case cases[] = {
        {0, 1, false, false}, {0, 0, false, false}, {1, 1, true, true}, {1, 0, true, false}};
    for (const Case& c : cases) {
        Set(keys::kPrinterCollates, c.collates);
        Set(keys::kNoApplicationCollation, c.appCollate);
        auto dialog = GDocumentOptionsBuild::MakeMemoryDialog(Session(), nullptr);
        // Capturing c by reference holds because the action runs inside RunDialog below, in the
        // same loop pass.
        desktop::queueAction([&](HWND memory) {
            HWND box = GetDlgItem(memory, 7062);
            EXPECT_EQ(IsWindowEnabled(box) != FALSE, c.enabled) << c.collates << c.appCollate;
            EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED, c.checked);
            if (c.enabled) {
                desktop::click(box);
                // A click flips the stored key: checked (1) becomes 0, and unchecked (0) becomes
                // 1.
                EXPECT_EQ(Setting(keys::kNoApplicationCollation), c.checked ? 0 : 1);
            }
            desktop::click(GetDlgItem(memory, IDCANCEL));
        });
        dialog->RunDialog(nullptr, 0);
        // Zero pending actions shows the action really ran, so its checks were not skipped.
        EXPECT_EQ(desktop::pendingActions(), 0u);
    }
}

TEST_F(FontManagerTest, SettingTheCurrentValueSwitchesNothing) {
    Set(keys::kMassStorageFonts, 1);
    ASSERT_TRUE(SetMassStorageDeviceState(Printer(), 6, kMassStorageNoFile));
    GFontManager manager(&Session());
    // The setting already holds 1, so device 6 keeps kMassStorageNoFile.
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

// With two DIMM files configured and no font DIMM switched on, the first check of "DIMM
// шрифтов" switches their fonts on in the printer's data and opens the DIMM dialog at once.
// Cancelling the memory dialog puts the settings back, and the printer's data with them, so
// that what the printer holds agrees with the box it shows; only a DIMM dialog confirmed
// meanwhile keeps what it changed itself.
TEST_F(FontManagerTest, CancellingTheMemoryDialogPutsBackWhatTheFontsBoxSwitched) {
    TempDir files;
    for (int index : {6, 7}) {
        TndFile file;
        file.title = "Cartridge " + std::to_string(index);
        file.fonts = {TndFont{}};
        const std::string path = files.file("dimm" + std::to_string(index) + ".tnd");
        const Bytes bytes = file.Build();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(SetFontLocationPath(Printer(), index,
                                        KvWString(platform::WinPath::fromPosix(path).c_str())));
    }
    // Each case writes these absent flags back first, so no case sees what an earlier one stored.
    const GFontStorageFlags none = ReadFontStorageFlags(Printer());
    ASSERT_FALSE(none.disabledMSDs.has_value());
    ASSERT_FALSE(none.massStorageFonts.has_value());
    struct Case {
        const char* what;
        bool removeInDimmDialog; // remove the second DIMM and confirm, else cancel
        int memoryButton;
        std::optional<DWORD> states, fonts;
    };
    // states holds two bits per location at bit 2×index: 0x5000 gives locations 6 and 7 state 1
    // each, and 0x8000 gives location 6 state 0 and location 7 state 2.
    const Case cases[] = {
        {"everything cancelled", false, IDCANCEL, std::nullopt, std::nullopt},
        {"the memory dialog confirmed", false, IDOK, 0x5000, 1},
        // The first DIMM goes back to no state; the one removed stays off.
        {"a removal confirmed", true, IDCANCEL, 0x8000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFontStorageFlags(Printer(), none));
        Set(keys::kMassStorageFonts, 0);
        auto dialog = GDocumentOptionsBuild::MakeMemoryDialog(Session(), nullptr);
        // The inner action is queued before control 7047 is clicked because that click opens the
        // DIMM dialog modally and returns only after it closes. The inner action runs in that
        // dialog, and the check below sees its outcome.
        desktop::queueAction([&](HWND memory) {
            desktop::queueAction([&](HWND dimms) {
                EXPECT_EQ(SendMessageW(GetDlgItem(dimms, 7105), LB_GETCOUNT, 0, 0), 2)
                    << "the DIMM dialog lists the DIMMs switched on";
                if (c.removeInDimmDialog) {
                    HWND list = GetDlgItem(dimms, 7105);
                    // LB_SETSEL sends no LBN_SELCHANGE, so the notification is sent by hand for
                    // the dialog to take the second entry as selected.
                    SendMessageW(list, LB_SETSEL, TRUE, 1);
                    SendMessageW(dimms, WM_COMMAND, MAKEWPARAM(7105, LBN_SELCHANGE), LPARAM(list));
                    desktop::click(GetDlgItem(dimms, 7107));
                }
                desktop::click(GetDlgItem(dimms, c.removeInDimmDialog ? IDOK : IDCANCEL));
            });
            desktop::click(GetDlgItem(memory, 7047));
            EXPECT_EQ(ReadFontStorageFlags(Printer()).massStorageFonts, std::optional<DWORD>(1))
                << "the box switched the fonts on at once";
            desktop::click(GetDlgItem(memory, c.memoryButton));
        });
        dialog->RunDialog(nullptr, 1);
        EXPECT_EQ(desktop::pendingActions(), 0u);
        const GFontStorageFlags after = ReadFontStorageFlags(Printer());
        EXPECT_EQ(after.disabledMSDs, c.states);
        EXPECT_EQ(after.massStorageFonts, c.fonts);
        // Only a confirmed memory dialog leaves the setting at 1; a confirmed DIMM dialog alone
        // does not.
        EXPECT_EQ(Setting(keys::kMassStorageFonts), c.memoryButton == IDOK ? 1 : 0);
    }
}

} // namespace
