/*
 * Tests the printer's DIMM font pages: the list model of DIMM locations, the configuration, add
 * and error dialogs, and the installer that copies font data files or imports PFM files into free
 * locations. FontDimmTest builds on ImportTest, loads the resource library so dialogs show their
 * real texts, and resets the scripted desktop around each test. Its helpers write a DIMM at a
 * location, read back fonts, states and the hidden attribute, and drive list boxes and buttons
 * with the WM_COMMAND messages a click sends. RunConfig and RunAdd queue one action, run the
 * dialog modally and check the action was used. DimmsHeld snapshots printer data and the driver's
 * directory so Cancel can be compared with what was there before.
 */
#include "fonts/pages/FontDimmDialogs.h"
#include "fonts/pages/GAddDimmGroup.h"
#include "fonts/pages/GDimmConfigGroup.h"
#include "fonts/pages/GDimmFontListModel.h"
#include "fonts/pages/GDimmInstaller.h"
#include "fonts/pages/GFontManager.h"
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/FontPaths.h"
#include "fonts/storage/GFontDimmFile.h"
#include "platform/gdi/FontFailure.h"
#include "platform/kernel/File.h"
#include "platform/kernel/OutsideFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/User.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GModalDialog.h"

#include "tests/fonts/storage/PfmTestSupport.h"
#include "tests/support/TestBinaryDir.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace {

// Builds a one-font file and cuts that font's record out of it: the 32-bit value at offset 32 is
// taken as the record's start, and the record runs 26 bytes plus two per code, so a font with 3
// codes gives 32 bytes.
Bytes Record(const TndFont& font) {
    TndFile file;
    file.fonts = {font};
    const Bytes bytes = file.Build();
    const uint32_t at = Get32(bytes, 32);
    return Bytes(bytes.begin() + at, bytes.begin() + at + 26 + 2 * font.codes.size());
}

// Copies exactly length() units, so gtest can compare and print the text.
std::u16string Std16(const KvWString& text) { return std::u16string(text.data(), text.length()); }

// The 256-unit buffer holds at most 255 characters of the control's text.
std::u16string ItemText(HWND dialog, int id) {
    WCHAR text[256] = {};
    GetWindowTextW(GetDlgItem(dialog, id), text, 256);
    return text;
}

// One string per row in the list's order; each row is read into a 256-unit buffer.
std::vector<std::u16string> ListTexts(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    std::vector<std::u16string> texts;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        WCHAR text[256] = {};
        SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
        texts.push_back(text);
    }
    return texts;
}

// Selects the rows of a list box as a person would, one click at a time with Ctrl held.
void SelectRows(HWND dialog, int id, std::initializer_list<int> rows) {
    HWND list = GetDlgItem(dialog, id);
    // LB_SETSEL with FALSE and -1 clears every selection first, so only the given rows end up
    // selected.
    SendMessageW(list, LB_SETSEL, FALSE, LPARAM(-1));
    for (int row : rows)
        SendMessageW(list, LB_SETSEL, TRUE, LPARAM(row));
    // Setting the selection by message does not notify the parent, so LBN_SELCHANGE is sent by
    // hand to make the dialog update its buttons and its font list.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), LPARAM(list));
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

void Press(HWND dialog, int id) {
    // Sends BN_CLICKED with the button's own window, as a real click reaches the dialog.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

class FontDimmTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        desktop::reset();
        const std::u16string library = Windows(testBinaryDir() + "/TARNRES.DLL");
        // The load count must be exactly 1, so the dialogs take their texts from this library.
        ASSERT_EQ(UIHelpers::LoadResourceLibrary(library.c_str()), 1);
    }
    void TearDown() override {
        // Freeing until the count reaches zero keeps a library loaded more than once during a test
        // from staying loaded for the next.
        while (UIHelpers::ResourceLoadCount() > 0)
            UIHelpers::FreeResourceLibrary();
        desktop::setOpenFileScript(nullptr);
        desktop::reset();
        ImportTest::TearDown();
    }

    struct Font {
        std::string name;
        bool on;
    };
    // A DIMM at the location with its title and fonts, written and in use.
    void MakeDimm(int index, const char16_t* title, const std::vector<Font>& fonts) {
        GFontDimmFile dimm(index, Printer());
        DWORD key = 0;
        // ReadData loads what the location already holds before the title and entries are changed;
        // the key it fills is not used.
        dimm.ReadData(key);
        dimm.SetTitle(KvWString(title));
        for (auto it = fonts.rbegin(); it != fonts.rend(); ++it) {
            TndFont font;
            font.name = it->name;
            const Bytes record = Record(font);
            ASSERT_TRUE(dimm.AddEntry(KvWString(it->name.c_str()),
                                      KvWString(font.selection.c_str()), record.data(),
                                      record.size()));
            // The enabled flag is set by name, right after the entry is added.
            ASSERT_TRUE(dimm.SetEnabled(KvWString(it->name.c_str()), it->on ? 1 : 0));
        }
        // The location is marked in use only after the file is committed, so a failed write stops
        // the test before any state changes.
        ASSERT_TRUE(dimm.Commit());
        ASSERT_TRUE(SetMassStorageDeviceState(Printer(), index, kMassStorageInUse));
    }
    // The fonts of a location's file as (name, on), in the file's order.
    std::vector<std::pair<std::u16string, bool>> FontsOf(int index) {
        GFontDimmFile dimm(index, Printer());
        DWORD key = 0;
        dimm.ReadData(key);
        std::vector<std::pair<std::u16string, bool>> fonts;
        const auto& entries = dimm.Entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            fonts.push_back({Std16(it->name), it->IsEnabled()});
        return fonts;
    }
    DWORD State(int index) { return GetMassStorageDeviceState(Printer(), index); }
    bool Hidden(int index) {
        const KvWString path = GetFontLocationPath(Printer(), index);
        return (GetFileAttributesW(path.data()) & FILE_ATTRIBUTE_HIDDEN) != 0;
    }

    // The configuration dialog, with the add dialog replaced when add is given; the actions
    // run in it as queued.
    INT_PTR RunConfig(std::function<void(HWND)> act, std::function<INT_PTR(HWND)> add = nullptr) {
        std::unique_ptr<GModalDialog> dialog;
        if (add) {
            dialog = std::make_unique<GModalDialog>(GDimmConfigGroup::kTemplateId, nullptr, nullptr,
                                                    616);
            static constexpr GControlEntry table[] = {{7105, 616}, {7106, 616}, {7109, 616},
                                                      {7107, 616}, {7110, 616}, {1, 0},
                                                      {2, 0},      {0, 0}};
            dialog->AddGroup(std::make_unique<GDimmConfigGroup>(
                std::make_unique<GDimmFontListModel>(nullptr, &Printer()), add, table));
        } else {
            dialog = FontDimmDialogs::MakeConfigDialog(nullptr, &Printer(), nullptr);
        }
        // Only one action is queued, and it must end the dialog; the pending count of 0 afterwards
        // shows the action ran.
        desktop::queueAction(act);
        const INT_PTR result = dialog->RunDialog(nullptr, 0);
        EXPECT_EQ(desktop::pendingActions(), 0u);
        return result;
    }
};

TEST_F(FontDimmTest, SwitchingOffAndOnGivesStateOneOnlyToDimmsWithAPath) {
    MakeDimm(6, u"First", {{"Alpha", true}});
    ASSERT_TRUE(SetMassStorageDeviceState(Printer(), 7, kMassStorageInUse));
    // Switching off sets every location from kFirstDimmLocation to kLastDimmLocation off,
    // including location 7, which has a state but no path.
    GFontManager::SwitchDimmFontsOff(Printer());
    for (int index = kFirstDimmLocation; index <= kLastDimmLocation; ++index)
        EXPECT_EQ(State(index), DWORD(kMassStorageOff)) << index;
    // Switching on gives the in-use state back only to location 6, which has a file path; 7, 8 and
    // 9 get kMassStorageNoFile.
    GFontManager::SwitchDimmFontsOn(Printer());
    EXPECT_EQ(State(6), DWORD(kMassStorageInUse));
    for (int index : {7, 8, 9})
        EXPECT_EQ(State(index), DWORD(kMassStorageNoFile)) << index;
    EXPECT_TRUE(IsMassStorageFontsOn(Printer()));
}

TEST_F(FontDimmTest, TheModelTellsDimmsOfOneTitleApartByTheirLocation) {
    MakeDimm(6, u"Cartridge", {{"Alpha", true}, {"Beta", false}});
    MakeDimm(7, u"Cartridge", {{"Gamma", true}});
    GDimmFontListModel model(nullptr, &Printer());
    model.Reload();
    ASSERT_EQ(model.Count(), 2u);
    KvWString name;
    // Entries are told apart by Flags(), which holds the location (6 here), not by the shared
    // title; OptionAt gives a font's enabled flag and fills in its name.
    EXPECT_EQ(model.EntryAt(0)->Flags(), 6u);
    EXPECT_EQ(model.EntryAt(0)->OptionAt(0, name), 1u);
    EXPECT_EQ(Std16(name), u"Alpha");
    EXPECT_EQ(model.EntryAt(0)->OptionAt(1, name), 0u);
    model.Commit();

    // Removing the second "Cartridge" removes that one, and Cancel brings it back whole.
    const KvWString path = GetFontLocationPath(Printer(), 7);
    // RemoveDimm switches off only location 7; location 6, of the same title, stays in use.
    ASSERT_TRUE(model.RemoveDimm(7));
    EXPECT_EQ(State(7), DWORD(kMassStorageOff));
    EXPECT_EQ(State(6), DWORD(kMassStorageInUse));
    // The path is cleared by hand so Cancel has to restore it from what the model saved, not from
    // the printer data.
    SetFontLocationPath(Printer(), 7, KvWString());
    // Cancel restores state and path of the removed location and leaves the model empty.
    model.Cancel();
    EXPECT_EQ(State(7), DWORD(kMassStorageInUse));
    EXPECT_EQ(Std16(GetFontLocationPath(Printer(), 7)), Std16(path));
    EXPECT_EQ(model.Count(), 0u);
}

// A DIMM whose font data file is damaged, as the fonts command judges it, stays in the list
// and is marked: the person sees why fonts are missing and may remove it. One that cannot be
// read is named after its file, without fonts; one that can shows the fonts it holds. OK
// writes nothing into the damaged file.
TEST_F(FontDimmTest, ADimmWithADamagedDataFileShowsAsDamaged) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        bool read; // the directory can be read: the title and fonts show
        std::vector<std::u16string> fonts;
    };
    const Case cases[] = {
        {"a directory that does not fit",
         [](std::string& b) {
             b[28] = char(0xE8); // a thousand fonts, which the file does not hold
             b[29] = 3;
         },
         false,
         {}},
        {"a font outside the file",
         [](std::string& b) { b[37] = char(0x70); },
         true,
         {u"Beta (включен)"}},
        {"no TND at its end",
         [](std::string& b) { b.resize(b.size() - 3); },
         true,
         {u"Beta (включен)", u"Gamma (включен)"}},
    };
    // Each case rebuilds the fixture with TearDown and SetUp, so no damaged file or registry value
    // carries into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MakeDimm(6, u"First", {{"Alpha", true}});
        MakeDimm(7, u"Second", {{"Beta", true}, {"Gamma", true}});
        const KvWString path = GetFontLocationPath(Printer(), 7);
        const std::string posix = platform::WinPath::toPosix(Std16(path));
        std::string damaged;
        {
            std::ifstream in(posix, std::ios::binary);
            damaged.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // The damage writes bytes up to offset 37, so the file must be longer than that.
        ASSERT_GT(damaged.size(), 40u);
        c.damage(damaged);
        // The file is truncated and rewritten in place, so the DIMM's path and state stay as
        // MakeDimm left them.
        std::ofstream(posix, std::ios::binary | std::ios::trunc) << damaged;
        // The text after the last backslash is the file name, which names the entry when its
        // directory cannot be read.
        const std::u16string file = Std16(path).substr(Std16(path).find_last_of(u"\\") + 1);
        const std::u16string name = c.read ? u"Second" : file;

        GDimmFontListModel model(nullptr, &Printer());
        model.Reload();
        ASSERT_EQ(model.Count(), 2u);
        EXPECT_FALSE(model.IsDamaged(6));
        EXPECT_TRUE(model.IsDamaged(7));
        EXPECT_EQ(Std16(model.EntryAt(1)->Name()), name);

        // The damaged entry shows with the damaged mark, its font list holds only the fonts that
        // could be read, and Remove (7107) stays usable.
        RunConfig([&](HWND dialog) {
            EXPECT_EQ(ListTexts(dialog, 7105),
                      (std::vector<std::u16string>{u"First", name + u" (повреждён)"}));
            SelectRows(dialog, 7105, {1});
            EXPECT_EQ(ListTexts(dialog, 7109), c.fonts);
            EXPECT_TRUE(Enabled(dialog, 7107)) << "the damaged DIMM can be removed";
            Press(dialog, IDOK);
        });
        // After OK the file must hold exactly the damaged bytes and the location stays in use, so
        // OK neither repaired nor dropped it.
        std::ifstream in(posix, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  damaged);
        EXPECT_EQ(State(7), DWORD(kMassStorageInUse));
    }
}

TEST_F(FontDimmTest, SwitchingTwoFontsOneOnOneOffTurnsBothOffAndOkWritesTheFile) {
    MakeDimm(6, u"Office", {{"Alpha", true}, {"Beta", false}, {"Gamma", true}});
    // Selecting only Beta, which is off, makes the button read "enable"; adding Alpha, which is
    // on, makes it read "disable", and pressing it switches both off.
    EXPECT_EQ(RunConfig([&](HWND dialog) {
                  EXPECT_EQ(ListTexts(dialog, 7105), std::vector<std::u16string>{u"Office"});
                  EXPECT_FALSE(Enabled(dialog, 7107)) << "no DIMM selected: nothing to remove";
                  EXPECT_FALSE(Enabled(dialog, 7106)) << "no font selected";
                  SelectRows(dialog, 7105, {0});
                  EXPECT_TRUE(Enabled(dialog, 7107));
                  EXPECT_EQ(ListTexts(dialog, 7109),
                            (std::vector<std::u16string>{u"Alpha (включен)", u"Beta (выключен)",
                                                         u"Gamma (включен)"}));
                  SelectRows(dialog, 7109, {1});
                  EXPECT_EQ(ItemText(dialog, 7106), u"Включить шрифт");
                  SelectRows(dialog, 7109, {0, 1});
                  EXPECT_EQ(ItemText(dialog, 7106), u"Выключить шрифт");
                  Press(dialog, 7106);
                  EXPECT_EQ(ListTexts(dialog, 7109),
                            (std::vector<std::u16string>{u"Alpha (выключен)", u"Beta (выключен)",
                                                         u"Gamma (включен)"}));
                  // The selection is kept after the switch, and since both selected fonts are now
                  // off the button reads "enable" again.
                  EXPECT_EQ(SendMessageW(GetDlgItem(dialog, 7109), LB_GETSELCOUNT, 0, 0), 2)
                      << "the fonts stay selected";
                  EXPECT_EQ(ItemText(dialog, 7106), u"Включить шрифт");
                  // Nothing reaches the file before OK.
                  EXPECT_EQ(FontsOf(6)[0].second, true);
                  Press(dialog, IDOK);
              }),
              IDOK);
    // A rewrite turns the file's order round: compare the set.
    auto fonts = FontsOf(6);
    // Sorting by name, then by flag, makes the comparison independent of the order a rewrite
    // leaves.
    std::sort(fonts.begin(), fonts.end());
    EXPECT_EQ(fonts, (std::vector<std::pair<std::u16string, bool>>{
                         {u"Alpha", false}, {u"Beta", false}, {u"Gamma", true}}));
}

TEST_F(FontDimmTest, OkNeedsADimmAndAddNeedsAFreeLocation) {
    // With no DIMM, OK is disabled while Add (7110) is enabled.
    RunConfig([&](HWND dialog) {
        EXPECT_FALSE(Enabled(dialog, IDOK)) << "no DIMM";
        EXPECT_TRUE(Enabled(dialog, 7110));
        Press(dialog, IDCANCEL);
    });
    // Filling every location from kFirstDimmLocation to kLastDimmLocation disables Add; removing
    // row 1, location 7, enables it again and leaves three rows with nothing selected, so Remove
    // is disabled.
    for (int index = kFirstDimmLocation; index <= kLastDimmLocation; ++index)
        MakeDimm(index, u"Full", {{"Alpha", true}});
    RunConfig([&](HWND dialog) {
        EXPECT_TRUE(Enabled(dialog, IDOK));
        EXPECT_FALSE(Enabled(dialog, 7110)) << "every location in use";
        SelectRows(dialog, 7105, {1});
        Press(dialog, 7107);
        EXPECT_TRUE(Enabled(dialog, 7110)) << "a removal frees a location";
        EXPECT_FALSE(Enabled(dialog, 7107));
        EXPECT_EQ(ListTexts(dialog, 7105).size(), 3u);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(State(7), DWORD(kMassStorageInUse)) << "Cancel puts the removed DIMM back";
}

TEST_F(FontDimmTest, CancelAfterAddingTakesTheNewDimmAwayAndFilesHideOnlyMeanwhile) {
    MakeDimm(6, u"Office", {{"Alpha", true}});
    bool hiddenWhileAdding = false;
    // The add function stands in for the add dialog: it checks that location 6's file is hidden
    // while the add runs, then makes DIMM 7 and answers IDOK.
    RunConfig(
        [&](HWND dialog) {
            Press(dialog, 7110);
            EXPECT_EQ(ListTexts(dialog, 7105), (std::vector<std::u16string>{u"Office", u"Added"}));
            Press(dialog, IDCANCEL);
        },
        [&](HWND) -> INT_PTR {
            hiddenWhileAdding = Hidden(6);
            MakeDimm(7, u"Added", {{"Beta", true}});
            return IDOK;
        });
    // After Cancel, location 6's file is visible again, location 7 is back to kMassStorageNoFile,
    // and its DIMMFonts2 value is gone, while location 6 stays in use.
    EXPECT_TRUE(hiddenWhileAdding);
    EXPECT_FALSE(Hidden(6));
    EXPECT_EQ(State(7), DWORD(kMassStorageNoFile));
    EXPECT_EQ(Text(u"DIMMFonts2"), std::nullopt) << "the DIMM's registration goes with it";
    EXPECT_EQ(State(6), DWORD(kMassStorageInUse));
}

// A DIMM whose file the disk fails to read (/proc/self/mem, whose reads fail) is not called
// damaged: it stays in the list under its file's name, unmarked, and the failure is told with
// the file and the system's reason to whoever runs the dialog.
TEST_F(FontDimmTest, ADimmWhoseFileTheDiskFailsToReadIsNotCalledDamaged) {
    MakeDimm(6, u"First", {{"Alpha", true}});
    // Reading /proc/self/mem fails at its start, so the file exists but cannot be read; the entry
    // is named after the last part of its path, "mem".
    ASSERT_TRUE(SetFontLocationPath(Printer(), 7, Kv(Windows("/proc/self/mem"))));
    ASSERT_TRUE(SetMassStorageDeviceState(Printer(), 7, kMassStorageInUse));
    GDimmFontListModel model(nullptr, &Printer());
    model.Reload();
    ASSERT_EQ(model.Count(), 2u);
    EXPECT_FALSE(model.IsDamaged(7));
    EXPECT_EQ(Std16(model.EntryAt(1)->Name()), u"mem");
    // The failure text holds the POSIX path and the system's message for the read error.
    EXPECT_EQ(platform::fontFileFailure(), "cannot read '/proc/self/mem': Input/output error");
    RunConfig([&](HWND dialog) {
        EXPECT_EQ(ListTexts(dialog, 7105), (std::vector<std::u16string>{u"First", u"mem"}));
        Press(dialog, IDOK);
    });
}

TEST_F(FontDimmTest, CommittingARemovalEmptiesTheAddedFonts) {
    MakeDimm(6, u"Office", {{"Alpha", true}});
    RunConfig([&](HWND dialog) {
        SelectRows(dialog, 7105, {0});
        Press(dialog, 7107);
        Press(dialog, IDOK);
    });
    // Removing the only DIMM and pressing OK switches location 6 off.
    EXPECT_EQ(State(6), DWORD(kMassStorageOff));
    DWORD type = 0, needed = 0;
    std::u16string name = u"AddedFonts";
    // With a null buffer and size 0, GetPrinterDataW only reports the size needed; a size above 0
    // shows the AddedFonts value exists.
    GetPrinterDataW(Printer().GetPrinterHandle(), name.data(), &type, nullptr, 0, &needed);
    EXPECT_GT(needed, 0u) << "an empty list of added fonts was stored";
}

// What the printer's data holds of the DIMMs, and the driver's directory file by file.
struct DimmsHeld {
    std::vector<std::optional<std::u16string>> paths;
    std::optional<DWORD> states, massStorage, addedFonts;
    std::map<std::string, Bytes> files;
    bool operator==(const DimmsHeld&) const = default;
    friend void PrintTo(const DimmsHeld& held, std::ostream* out) {
        for (const auto& path : held.paths)
            *out << (path ? platform::WinPath::toPosix(*path) : "(none)") << ", ";
        *out << "states " << (held.states ? std::to_string(*held.states) : "(none)")
             << ", MassStorageFonts "
             << (held.massStorage ? std::to_string(*held.massStorage) : "(none)") << ", AddedFonts "
             << (held.addedFonts ? "stored" : "(none)") << ", files";
        for (const auto& [name, bytes] : held.files)
            *out << " " << name << " (" << bytes.size() << " bytes)";
    }
};

// The add dialog: the name, the open-file request and the pattern the first pick decides.
class AddDimmTest : public FontDimmTest {
protected:
    // Runs the real add dialog with one queued action and checks that the action ran.
    INT_PTR RunAdd(std::function<void(HWND)> act) {
        auto dialog = FontDimmDialogs::MakeAddDialog(nullptr, &Printer(), nullptr);
        desktop::queueAction(act);
        const INT_PTR result = dialog->RunDialog(nullptr, 0);
        EXPECT_EQ(desktop::pendingActions(), 0u);
        return result;
    }
    // Answers every open-file dialog with these names of the picked folder (or another) and
    // the filter.
    void Pick(std::vector<std::u16string> names, DWORD filter = 0, std::u16string directory = {}) {
        // An empty directory means the test's files folder.
        if (directory.empty())
            directory = Windows(files_.path());
        // The script keeps copies of the names, filter and directory, and gives the same answer to
        // every open-file request until it is replaced.
        desktop::setOpenFileScript([names, filter, directory](const desktop::OpenFileRequest&) {
            desktop::OpenFileAnswer answer;
            answer.chosen = true;
            answer.directory = directory;
            answer.names = names;
            answer.filterIndex = filter;
            return answer;
        });
    }
    // One default font under the given title; equal titles give equal bytes, which is how copied
    // files are compared.
    Bytes Tnd(const std::string& title) {
        TndFile file;
        file.title = title;
        file.fonts = {TndFont{}};
        return file.Build();
    }
};

TEST_F(AddDimmTest, TheNameFollowsTheFreeLocationAndAFullPrinterTakesNone) {
    MakeDimm(6, u"Office", {{"Alpha", true}});
    RunAdd([&](HWND dialog) {
        // With location 6 in use, the proposed name carries number 2, the place of location 7, the
        // first free one, counted from 1.
        EXPECT_EQ(ItemText(dialog, 7204), u"Шрифты DIMM 2");
        EXPECT_TRUE(Enabled(dialog, 7204));
        EXPECT_FALSE(Enabled(dialog, IDOK)) << "nothing picked yet";
        Press(dialog, IDCANCEL);
    });
    for (int index = 7; index <= kLastDimmLocation; ++index)
        MakeDimm(index, u"More", {{"Alpha", true}});
    RunAdd([&](HWND dialog) {
        // With every location taken, the name field and OK are both disabled.
        EXPECT_FALSE(Enabled(dialog, 7204));
        EXPECT_FALSE(Enabled(dialog, IDOK));
        Press(dialog, IDCANCEL);
    });
}

TEST_F(AddDimmTest, BrowseAsksForTheFontFilesAndADataFileInstallsAtOnce) {
    WriteBytes(files_.file("SHOP.TND"), Tnd("Shop"));
    Pick({u"SHOP.TND"});
    HWND owner = CreateWindowExW(0, u"Static", u"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
    bool ownerDisabled = false;
    // This script replaces the one Pick set; it checks that the owner is disabled while the
    // open-file dialog runs, as well as the title, the four filters, filter index 1, the starting
    // pattern and the flags.
    desktop::setOpenFileScript([&](const desktop::OpenFileRequest& request) {
        ownerDisabled = !IsWindowEnabled(owner);
        EXPECT_EQ(request.title, u"Файлы DIMM шрифтов");
        EXPECT_EQ(request.filters,
                  (std::vector<std::pair<std::u16string, std::u16string>>{
                      {u"Файлы шрифтов (*.pfm; *.pcm; *.tnd)", u"*.pfm;*.pcm;*.tnd"},
                      {u"Файлы PFM (*.pfm)", u"*.pfm"},
                      {u"Файлы PCM (*.pcm)", u"*.pcm"},
                      {u"Файлы данных шрифтов Tarn (*.tnd)", u"*.tnd"}}));
        EXPECT_EQ(request.filterIndex, 1u);
        EXPECT_EQ(request.file, u"*.pfm;*.pcm;*.tnd");
        EXPECT_EQ(request.flags, DWORD(OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT |
                                       OFN_HIDEREADONLY));
        desktop::OpenFileAnswer answer;
        answer.chosen = true;
        answer.directory = Windows(files_.path());
        answer.names = {u"SHOP.TND"};
        return answer;
    });
    auto dialog = FontDimmDialogs::MakeAddDialog(nullptr, &Printer(), owner);
    desktop::queueAction([&](HWND add) { Press(add, 7201); });
    // The pick of a data file presses OK by itself.
    EXPECT_EQ(dialog->RunDialog(owner, 0), IDOK);
    // The owner was disabled during the pick and is enabled again after the dialog ends, and
    // location 6 holds the picked file's exact bytes.
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(State(6), DWORD(kMassStorageInUse));
    EXPECT_EQ(ReadBytes(PosixPath(GetFontLocationPath(Printer(), 6))), Tnd("Shop"));
    DestroyWindow(owner);
}

TEST_F(AddDimmTest, OneFileOrSeveralGiveTheSameDirectoryAndThePatternFollowsTheFilter) {
    struct Case {
        std::vector<std::u16string> names;
        DWORD filter;
        const char16_t* pattern;
    };
    // Filter 0 and filter 2 give *.pfm, filter 3 gives *.pcm and filter 4 gives *.tnd; one name or
    // three give the same directory.
    const Case cases[] = {
        {{u"ONE.PFM"}, 0, u"*.pfm"}, {{u"ONE.PFM", u"TWO.PFM", u"THREE.PFM"}, 0, u"*.pfm"},
        {{u"ONE.PFM"}, 3, u"*.pcm"}, {{u"ONE.PFM"}, 4, u"*.tnd"},
        {{u"ONE.PFM"}, 2, u"*.pfm"},
    };
    for (const Case& c : cases) {
        // The picked files must exist in the folder before Browse (7201) is pressed.
        for (const auto& name : c.names)
            WriteBytes(files_.file(std::string(name.begin(), name.end())), Bytes(10, 0));
        Pick(c.names, c.filter);
        auto dialog = FontDimmDialogs::MakeAddDialog(nullptr, &Printer(), nullptr);
        GAddDimmGroup* group = nullptr;
        desktop::queueAction([&](HWND add) {
            Press(add, 7201);
            // The group is fetched inside the action, while the dialog is running, and cast to
            // GAddDimmGroup to read its directory, pattern and picked names.
            group = static_cast<GAddDimmGroup*>(dialog->GroupAt(0));
            EXPECT_EQ(Std16(group->Directory()), Windows(files_.path()));
            EXPECT_EQ(Std16(group->Pattern()), c.pattern);
            EXPECT_EQ(group->Installer().Picked().size(), c.names.size());
            EXPECT_EQ(ItemText(add, 7205), Windows(files_.path()));
            EXPECT_TRUE(Enabled(add, IDOK));
            Press(add, IDCANCEL);
        });
        dialog->RunDialog(nullptr, 0);
    }
}

// Cancel puts back every DIMM location the configuration dialog changed, as the dialog found
// it: a DIMM added goes with its registration and the data file written for it (a file that
// was there before stays), one added and removed again does not come back, a switched-off
// DIMM whose location an add took comes back, a removed one comes back, and fonts switched
// were never written. OK keeps what was added.
TEST_F(AddDimmTest, CancelPutsBackEveryDimmLocationTheDialogChanged) {
    // A result other than ERROR_FILE_NOT_FOUND from the size query, including a report that more
    // data is needed, counts as a stored AddedFonts value.
    auto held = [this] {
        DimmsHeld now;
        for (const char16_t* value : {u"DIMMFonts1", u"DIMMFonts2", u"DIMMFonts3", u"DIMMFonts4"})
            now.paths.push_back(Text(value));
        now.states = Number(u"DisabledMSDs");
        now.massStorage = Number(u"MassStorageFonts");
        DWORD type = 0, needed = 0;
        std::u16string name = u"AddedFonts";
        if (GetPrinterDataW(Printer().GetPrinterHandle(), name.data(), &type, nullptr, 0,
                            &needed) != ERROR_FILE_NOT_FOUND)
            now.addedFonts = needed;
        for (const auto& file : std::filesystem::directory_iterator(driver_.path()))
            now.files[file.path().filename().string()] = ReadBytes(file.path().string());
        return now;
    };
    struct Case {
        const char* what;
        std::function<void()> before; // besides the DIMM "Office" at location 6
        std::vector<std::u16string> picked;
        bool fromDriverDirectory;
        std::function<void(HWND)> after; // in the configuration dialog, after any add
        int button;
    };
    const auto none = [](HWND) {};
    const auto removeSecond = [](HWND dialog) {
        SelectRows(dialog, 7105, {1});
        Press(dialog, 7107);
    };
    const Case cases[] = {
        {"a data file added", nullptr, {u"SHOP.TND"}, false, none, IDCANCEL},
        {"two data files added", nullptr, {u"SHOP.TND", u"MORE.TND"}, false, none, IDCANCEL},
        {"a data file added and removed again",
         nullptr,
         {u"SHOP.TND"},
         false,
         removeSecond,
         IDCANCEL},
        {"fonts imported from a PFM file",
         [this] { UseLibrary("QUOFNTM.DLL"); },
         {u"COUR.PFM"},
         false,
         none,
         IDCANCEL},
        {"a data file of the driver's directory registered where it lies",
         nullptr,
         {u"OWN.TND"},
         true,
         none,
         IDCANCEL},
        {"the location of a DIMM switched off taken",
         [this] {
             MakeDimm(7, u"B", {{"Beta", true}});
             MakeDimm(8, u"C", {{"Gamma", true}});
             MakeDimm(9, u"Off", {{"Delta", true}});
             SetMassStorageDeviceState(Printer(), 9, kMassStorageOff);
         },
         {u"SHOP.TND"},
         false,
         none,
         IDCANCEL},
        {"a DIMM removed",
         nullptr,
         {},
         false,
         [](HWND dialog) {
             SelectRows(dialog, 7105, {0});
             Press(dialog, 7107);
         },
         IDCANCEL},
        {"a font switched off",
         nullptr,
         {},
         false,
         [](HWND dialog) {
             SelectRows(dialog, 7105, {0});
             SelectRows(dialog, 7109, {0});
             Press(dialog, 7106);
         },
         IDCANCEL},
        {"a data file added and kept", nullptr, {u"SHOP.TND"}, false, none, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        // library_ is cleared before SetUp so a library loaded by one case's before step does not
        // remain for the next.
        library_ = nullptr;
        SetUp();
        // Both folders are emptied so every case starts from the same files before the pickable
        // ones are written again.
        for (const TempDir* folder : {&driver_, &files_})
            for (const auto& file : std::filesystem::directory_iterator(folder->path()))
                std::filesystem::remove(file.path());
        MakeDimm(6, u"Office", {{"Alpha", true}});
        if (c.before)
            c.before();
        WriteBytes(files_.file("SHOP.TND"), Tnd("Shop"));
        WriteBytes(files_.file("MORE.TND"), Tnd("More"));
        WriteBytes(driver_.file("OWN.TND"), Tnd("Own"));
        PfmFile pfm;
        pfm.face = "Courier";
        WriteBytes(files_.file("COUR.PFM"), pfm.Build());
        // Only the driver-directory case answers from DriverDirectory(); the rest pick from the
        // files folder.
        Pick(c.picked, 0, c.fromDriverDirectory ? DriverDirectory() : std::u16string());
        // The snapshot is taken after the before step and the file writes, so only the dialog's
        // own changes can make it differ.
        const DimmsHeld was = held();
        RunConfig([&](HWND dialog) {
            if (!c.picked.empty()) {
                const size_t dimms = ListTexts(dialog, 7105).size();
                // The inner action is queued before Add is pressed, so it runs in the add dialog
                // that press opens.
                desktop::queueAction([&](HWND add) {
                    Press(add, 7201);
                    // A data file presses OK by itself; PFM files wait for the person's.
                    if (c.picked.front().ends_with(u".PFM"))
                        Press(add, IDOK);
                });
                Press(dialog, 7110);
                EXPECT_EQ(ListTexts(dialog, 7105).size(), dimms + c.picked.size()) << "added";
            }
            c.after(dialog);
            Press(dialog, c.button);
        });
        // For Cancel the whole snapshot must match; for OK, location 7 is in use, DIMMFonts2 holds
        // the bare file name, and the copy in the driver's directory matches the source.
        if (c.button == IDCANCEL) {
            EXPECT_EQ(held(), was);
            continue;
        }
        EXPECT_EQ(State(7), DWORD(kMassStorageInUse));
        EXPECT_EQ(Text(u"DIMMFonts2"), std::optional<std::u16string>(u"SHOP.TND"));
        EXPECT_EQ(ReadBytes(driver_.file("SHOP.TND")), Tnd("Shop"));
    }
}

// Install, straight: data files and imports against the free locations.
TEST_F(AddDimmTest, DataFilesBeyondTheFreeLocationsAreNotProcessed) {
    MakeDimm(6, u"A", {{"Alpha", true}});
    MakeDimm(7, u"B", {{"Alpha", true}});
    for (const char* name : {"ONE.TND", "TWO.TND", "THREE.TND"})
        WriteBytes(files_.file(name), Tnd(name));
    WriteBytes(files_.file("UNPICKED.TND"), Tnd("unpicked"));
    // Locations 6 and 7 are taken, so only 8 and 9 are free for the three picked files; Install
    // returns 1, and the picked file that finds no free location is neither installed nor counted
    // as a format error.
    GDimmInstaller installer(nullptr, &Printer());
    installer.SetPicked({KvWString(u"one.tnd"), KvWString(u"TWO.TND"), KvWString(u"THREE.TND")});
    EXPECT_EQ(installer.Install(KvWString(Windows(files_.path()).c_str()), KvWString(u"*.TND")), 1);
    EXPECT_EQ(State(8), DWORD(kMassStorageInUse));
    EXPECT_EQ(State(9), DWORD(kMassStorageInUse));
    EXPECT_TRUE(installer.FormatErrors().empty()) << "the third is sound, only not processed";
    for (int index : {8, 9}) {
        const Bytes bytes = ReadBytes(PosixPath(GetFontLocationPath(Printer(), index)));
        EXPECT_NE(bytes, Tnd("unpicked")) << "files not picked are ignored";
    }
}

// A data file is taken when the fonts command takes it: no larger than a font data file can
// be, and sound as its judgement finds. One that lists a font it does not hold, or was cut
// short, is a file with errors.
TEST_F(AddDimmTest, ADataFileMustBeSmallAndSound) {
    // A sound file of that many bytes: what its font leaves lies before the trailer.
    auto sized = [](size_t size) {
        // Zeros go in before the last three bytes, the trailer, so the trailer stays at the end;
        // size must be at least the built file's length.
        TndFile file;
        file.fonts = {TndFont{}};
        Bytes bytes = file.Build();
        bytes.insert(bytes.end() - 3, size - bytes.size(), 0);
        return bytes;
    };
    // The largest size the outside-file rules allow for a font data file; bound is accepted and
    // bound plus one is not.
    const size_t bound = size_t(outsideFileBound(OutsideKind::kFontDataFile));
    auto with = [](Bytes bytes, const std::function<void(Bytes&)>& damage) {
        damage(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"64,535 bytes", sized(64535), true},
        {"as large as a font data file can be", sized(bound), true},
        {"a byte larger", sized(bound + 1), false},
        {"no TND at its end", with(sized(200), [](Bytes& b) { b.back() = 'X'; }), false},
        {"a font outside the file", with(sized(200), [](Bytes& b) { Put32(b, 32, 5000); }), false},
        {"cut short", with(sized(200), [](Bytes& b) { b.resize(b.size() - 12); }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every location is cleared before each case, so location 6 is the first free one and
        // shows whether the file was taken.
        for (int index = kFirstDimmLocation; index <= kLastDimmLocation; ++index) {
            SetFontLocationPath(Printer(), index, KvWString());
            SetMassStorageDeviceState(Printer(), index, kMassStorageNoFile);
        }
        WriteBytes(files_.file("SIZED.TND"), c.bytes);
        GDimmInstaller installer(nullptr, &Printer());
        installer.SetPicked({KvWString(u"SIZED.TND")});
        // Install returns 1 for an accepted file and 0 for a rejected one, and each rejected file
        // adds one format error.
        EXPECT_EQ(installer.Install(KvWString(Windows(files_.path()).c_str()), KvWString(u"*.tnd")),
                  c.accepted ? 1 : 0);
        EXPECT_EQ(installer.FormatErrors().size(), c.accepted ? 0u : 1u);
        EXPECT_EQ(State(6), DWORD(c.accepted ? kMassStorageInUse : kMassStorageNoFile));
    }
}

TEST_F(AddDimmTest, ACopiedDataFileNeverReplacesAnotherAndOneInPlaceStaysAsItIs) {
    MakeDimm(6, u"Office", {{"Alpha", true}});
    const std::string taken = PosixPath(GetFontLocationPath(Printer(), 6));
    const Bytes before = ReadBytes(taken);
    const std::string takenName = taken.substr(taken.rfind('/') + 1);
    // A picked file of the same name as the DIMM in use.
    WriteBytes(files_.file(takenName), Tnd("Intruder"));
    GDimmInstaller installer(nullptr, &Printer());
    installer.SetPicked({KvWString(takenName.c_str())});
    // A picked file named like the one location 6 uses is copied as a new file for location 7;
    // location 6's file keeps its bytes.
    EXPECT_EQ(installer.Install(KvWString(Windows(files_.path()).c_str()), KvWString(u"*.tnd")), 1);
    EXPECT_EQ(ReadBytes(taken), before) << "the DIMM in use keeps its file";
    EXPECT_EQ(ReadBytes(PosixPath(GetFontLocationPath(Printer(), 7))), Tnd("Intruder"));

    // The copy is made as new: what took its name after the name was checked (another's
    // file, a link to one) is neither written, emptied nor removed.
    const std::string late = files_.file("late.tnd");
    WriteBytes(late, Tnd("Late"));
    // WriteNewFile answers EEXIST for an existing file and for a symbolic link, without following
    // the link, and 0 when it creates the file.
    EXPECT_EQ(GFontDimmFile::WriteNewFile(late, Tnd("Copy")), EEXIST);
    EXPECT_EQ(ReadBytes(late), Tnd("Late"));
    const std::string link = files_.file("link.tnd");
    std::filesystem::create_symlink(late, link);
    EXPECT_EQ(GFontDimmFile::WriteNewFile(link, Tnd("Copy")), EEXIST);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(late), Tnd("Late"));
    EXPECT_EQ(GFontDimmFile::WriteNewFile(files_.file("new.tnd"), Tnd("Copy")), 0);
    EXPECT_EQ(ReadBytes(files_.file("new.tnd")), Tnd("Copy"));

    // A file picked from the driver's directory is registered where it lies.
    const Bytes own = Tnd("Own");
    WriteBytes(driver_.file("OWN.TND"), own);
    GDimmInstaller again(nullptr, &Printer());
    again.SetPicked({KvWString(u"OWN.TND")});
    // A file picked from the driver's own directory is registered at its own path for location 8,
    // the next free one, and its bytes stay unchanged.
    EXPECT_EQ(again.Install(KvWString(DriverDirectory().c_str()), KvWString(u"*.tnd")), 1);
    EXPECT_EQ(ReadBytes(driver_.file("OWN.TND")), own);
    EXPECT_TRUE(SameFilePath(GetFontLocationPath(Printer(), 8),
                             KvWString(InDriverDirectory("OWN.TND").c_str())));
}

TEST_F(AddDimmTest, AnImportWhereEveryFileFailsWritesNothing) {
    // Fifty zero bytes are no readable PFM, so the import fails, writes nothing, and leaves
    // location 6 free with no path.
    WriteBytes(files_.file("BAD.PFM"), Bytes(50, 0));
    GDimmInstaller installer(nullptr, &Printer());
    installer.SetPicked({KvWString(u"BAD.PFM")});
    EXPECT_EQ(installer.Install(KvWString(Windows(files_.path()).c_str()), KvWString(u"*.pfm")), 0);
    EXPECT_EQ(installer.FormatErrors().size(), 1u);
    EXPECT_EQ(State(6), DWORD(kMassStorageNoFile));
    EXPECT_TRUE(GetFontLocationPath(Printer(), 6).isNull());
}

TEST_F(AddDimmTest, APfmImportMakesADimmOfThatName) {
    // UseLibrary loads the import library the PFM import needs.
    UseLibrary("QUOFNTM.DLL");
    PfmFile pfm;
    pfm.face = "Courier";
    WriteBytes(files_.file("COUR.PFM"), pfm.Build());
    GDimmInstaller installer(nullptr, &Printer());
    installer.SetName(KvWString(u"My Fonts"));
    installer.SetPicked({KvWString(u"COUR.PFM")});
    EXPECT_EQ(installer.Install(KvWString(Windows(files_.path()).c_str()), KvWString(u"*.pfm")), 1);
    EXPECT_EQ(State(6), DWORD(kMassStorageInUse));
    GFontDimmFile dimm(6, Printer());
    DWORD key = 0;
    dimm.ReadData(key);
    // The name set before Install becomes the DIMM's title, and after the install location 7 is
    // the next free one.
    EXPECT_EQ(Std16(dimm.Title()), u"My Fonts");
    EXPECT_EQ(dimm.Entries().size(), 1u);
    EXPECT_EQ(installer.FreeLocation(), 7);
}

TEST_F(AddDimmTest, ASecondPfmOfTheSameFontIsNoFileOfAnUnsupportedFormat) {
    // Two heights of one face give one font name: the DIMM holds it once, and neither file
    // is listed as one the driver cannot read.
    UseLibrary("QUOFNTM.DLL");
    PfmFile pfm;
    pfm.face = "Courier";
    WriteBytes(files_.file("COUR10.PFM"), pfm.Build());
    // Only the height changes, so both files give the same font name and the DIMM holds one entry.
    pfm.pixHeight = 60;
    WriteBytes(files_.file("COUR12.PFM"), pfm.Build());
    GDimmInstaller installer(nullptr, &Printer());
    installer.SetPicked({KvWString(u"COUR10.PFM"), KvWString(u"COUR12.PFM")});
    EXPECT_EQ(installer.Install(KvWString(Windows(files_.path()).c_str()), KvWString(u"*.pfm")), 1);
    EXPECT_TRUE(installer.UnsupportedFormats().empty());
    EXPECT_TRUE(installer.FormatErrors().empty());
    GFontDimmFile dimm(6, Printer());
    DWORD key = 0;
    dimm.ReadData(key);
    EXPECT_EQ(dimm.Entries().size(), 1u);
}

TEST_F(AddDimmTest, TheErrorDialogDisablesTheListsWithNothingInThem) {
    GDimmInstaller installer(nullptr, &Printer());
    installer.AddFormatError(KvWString(u"BAD.PFM"));
    installer.AddFontToInstall(KvWString(u"Courier"));
    auto dialog = FontDimmDialogs::MakeErrorDialog(nullptr, nullptr, installer);
    desktop::queueAction([&](HWND errors) {
        // The list with the format error is enabled, list 7306, which got no entries, is disabled,
        // and list 7309 shows the font to install.
        EXPECT_EQ(ListTexts(errors, 7303), std::vector<std::u16string>{u"BAD.PFM"});
        EXPECT_TRUE(Enabled(errors, 7303));
        EXPECT_FALSE(Enabled(errors, 7306));
        EXPECT_EQ(ListTexts(errors, 7309), std::vector<std::u16string>{u"Courier"});
        Press(errors, IDOK);
    });
    EXPECT_EQ(dialog->RunDialog(nullptr, 0), IDOK);
}

} // namespace
