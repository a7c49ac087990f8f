// The lists of the sheets hold what the printer has: each is compared with what the module
// answers an application for the same printer (its device capabilities) or, where no
// capability tells, with the printer's model as the driver server restores it, with the
// current entry selected; installing an accessory on the device sheet changes the lists
// that depend on it.
#include "tests/ui/pages/ModuleSheetFixture.h"

#include "model/GBin.h"
#include "model/GDisplayString.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GResourceMapping.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MChildIterator.h"
#include "ui/framework/GValueStringMaps.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace sheettest;

// check() uses this number to split the bin list: the bin that carries it is the default source
// selected on the paper page, and it is left out of the device sheet's tray list.
constexpr WORD kAutomaticBin = 7; // DMBIN_AUTO: a choice, not a tray
// String(kNone) heads each accessory list on the device sheet, and it is chosen there when
// InstallOnDeviceSheet gets an empty name.
constexpr UINT kNone = 11150;     // "(Отсутствует)"

// Collects a composite's non-null children in iteration order. A null composite gives an empty
// vector, so the callers' loops simply do nothing.
std::vector<MPersistentObject*> Children(MPersistentObject* composite) {
    std::vector<MPersistentObject*> children;
    // The iterator is held by unique_ptr, so it is deleted when the function returns.
    std::unique_ptr<MChildIterator> each(composite ? composite->NewChildIterator() : nullptr);
    // Advance is called before each Current. Current is read only after Advance reports true.
    while (each && each->Advance())
        if (MPersistentObject* child = each->Current())
            children.push_back(child);
    return children;
}

// The parameter is an index into kReferenceDrivers. The suite is instantiated for 0, 1 and 2, so
// every test runs once per reference driver.
class SheetListsTest : public ModuleSheetTest, public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        ModuleSheetTest::SetUp();
        // The printer is installed on the parameter's driver before anything else. The resource
        // library beside the program is then loaded, and String() reads its strings to build the
        // expected texts.
        Install(kReferenceDrivers[GetParam()]);
        resources_ = LoadLibraryW(BesideProgram("TARNRES.DLL").c_str());
        ASSERT_NE(resources_, nullptr);
    }
    void TearDown() override {
        // model_ is released before the driver server and OS factory singletons are deleted,
        // because Model() built it with them. The resource library and the base fixture come
        // after.
        model_.reset();
        delete GDriverServer::Instance();
        delete GOSFactory::Instance();
        if (resources_)
            FreeLibrary(resources_);
        ModuleSheetTest::TearDown();
    }

    // The printer's model as the driver server restores it for the printer's current
    // settings (a driver object of this process, beside the module's own).
    GUIDriver& Model() {
        // Each call discards the previous model and restores a fresh one, so a call made after
        // InstallOnDeviceSheet sees the new configuration. A reference returned by an earlier call
        // no longer refers to a live object.
        model_.reset();
        // The OS factory is created only when none exists. TearDown deletes it.
        if (!GOSFactory::Instance()) {
            EXPECT_NE(GUIOSFactory::Create(), nullptr);
        }
        // The same reference entry as SetUp installed, so the model matches the printer the module
        // serves.
        const std::u16string driver = Widened(kReferenceDrivers[GetParam()].driverName);
        model_ = std::make_unique<GUIDriver>(printer_, KvWString(office_.c_str()),
                                             KvWString(driver.c_str()), KvWString(u"LPT1:"));
        // The object parts must load before the settings. LoadSettings(nullptr) is expected to
        // return 1.
        EXPECT_TRUE(GDriverServer::LoadObjectParts(*model_));
        EXPECT_EQ(model_->LoadSettings(nullptr), 1);
        return *model_;
    }
    std::u16string String(UINT id) {
        WCHAR text[256] = {};
        // LoadStringW returns 0 for an id it cannot find, so the result is empty then. Texts
        // longer than 255 characters are cut to fit the buffer.
        const int n = LoadStringW(resources_, id, text, 256);
        return std::u16string(text, size_t(n > 0 ? n : 0));
    }
    std::u16string DisplayText(const GDisplayString& name) {
        // The resource string wins only when the id is nonzero and loads to a non-empty text.
        // Otherwise the multibyte default text is converted.
        if (name.GetStringId() != 0)
            if (std::u16string text = String(name.GetStringId()); !text.empty())
                return text;
        const KvWString fallback(name.GetDefaultText(), KvWString::multiByte);
        return std::u16string(fallback.data(), fallback.length());
    }
    // The optional devices of a kind, in the model's order.
    std::vector<GPaperHandlingDevice*> Accessories(GUIDriver& model, LONG kind) {
        std::vector<GPaperHandlingDevice*> found;
        // Only optional devices of the requested kind are kept, so built-in devices never show up
        // among the accessories.
        for (MPersistentObject* child : Children(model.GetPaperHandlingDevices()))
            if (auto* device = MClassCast<GPaperHandlingDevice>(child);
                device && device->IsOptional() && device->GetKind() == kind)
                found.push_back(device);
        return found;
    }
    // Installs the accessories of those names (empty: none) on the device sheet.
    void InstallOnDeviceSheet(const std::u16string& feeder, const std::u16string& output) {
        // Control 7037 is the feeder combo and 7033 the output accessory combo. Choosing the kNone
        // text takes the accessory off again, as the test with the feeder expects.
        DeviceSheet(u"Конфигурация", [&](HWND page) {
            EXPECT_TRUE(
                ChooseText(GetDlgItem(page, 7037), feeder.empty() ? String(kNone) : feeder));
            EXPECT_TRUE(
                ChooseText(GetDlgItem(page, 7033), output.empty() ? String(kNone) : output));
        });
    }

    HMODULE resources_ = nullptr;
    std::unique_ptr<GUIDriver> model_;
};

// The paper names come from the printer's capability list. The same list must fill the document
// sheet's paper size combo (2015) and the effects page's combo (6033), and it follows "Не указано"
// in the device sheet's tray assignment list (12006).
TEST_P(SheetListsTest, EveryPaperListHoldsThePapersThePrinterOffers) {
    std::vector<std::u16string> papers = Names(kPaperNames, kPaperNameLength);
    ASSERT_FALSE(papers.empty());
    DocumentSheetWith(nullptr, [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Бумага");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Texts(GetDlgItem(page, 2015)), papers) << "the paper size";
        // The first capability name is expected to be the selection in a fresh record.
        EXPECT_EQ(Selected(GetDlgItem(page, 2015)), papers.front()) << "the default, Letter";
        page = ShowPage(sheet, u"Эффекты");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Texts(GetDlgItem(page, 6033)), papers) << "the paper printed on";
    });
    DeviceSheet(u"Лотки", [&](HWND page) {
        std::vector<std::u16string> assignable = {u"Не указано"};
        assignable.insert(assignable.end(), papers.begin(), papers.end());
        EXPECT_EQ(Texts(GetDlgItem(page, 12006)), assignable) << "what a tray may hold";
    });
}

TEST_P(SheetListsTest, TheSourcesAreTheBinsThePrinterOffersAndFollowTheFeeder) {
    // Reads the bins for the printer's current configuration. For example, with numbers {7, 1, 2},
    // automatic becomes bins[0] and trays becomes {bins[1], bins[2]}, while the source combo must
    // still show all three.
    const auto check = [&](const char* when) -> std::vector<std::u16string> {
        SCOPED_TRACE(when);
        const std::vector<std::u16string> bins = Names(kBinNames, kBinNameLength);
        const std::vector<WORD> numbers = CapabilityList<WORD>(kBins);
        EXPECT_EQ(bins.size(), numbers.size());
        // When the name and number lists differ in length, no pairing is possible, so the sheet
        // checks are skipped. The names are still returned for the caller's comparisons.
        if (bins.size() != numbers.size())
            return bins;
        std::vector<std::u16string> trays;
        std::u16string automatic;
        for (size_t i = 0; i < bins.size(); ++i) {
            if (numbers[i] == kAutomaticBin)
                automatic = bins[i];
            else
                trays.push_back(bins[i]);
        }
        DocumentSheet(nullptr, u"Бумага", [&](HWND page) {
            EXPECT_EQ(Texts(GetDlgItem(page, 2019)), bins);
            EXPECT_EQ(Selected(GetDlgItem(page, 2019)), automatic) << "the default source";
        });
        DeviceSheet(u"Лотки", [&](HWND page) {
            EXPECT_EQ(Texts(GetDlgItem(page, 12003)), trays) << "the trays to assign papers to";
        });
        return bins;
    };
    const std::vector<std::u16string> plain = check("as the printer comes");
    // Without accessories the printer offers exactly three sources, equal to these three resource
    // strings and in this order.
    EXPECT_EQ(plain, (std::vector<std::u16string>{String(10503), String(10501), String(10504)}))
        << "in the user's language";

    // Installing the feeder named by string 11192 adds exactly one source, String(10502).
    InstallOnDeviceSheet(String(11192), u"");
    const std::vector<std::u16string> fed = check("with the feeder");
    EXPECT_EQ(fed.size(), plain.size() + 1);
    EXPECT_NE(std::find(fed.begin(), fed.end(), String(10502)), fed.end()) << "its tray";

    // Two empty names take every accessory off, and the sources must return exactly to the plain
    // list.
    InstallOnDeviceSheet(u"", u"");
    EXPECT_EQ(check("without it again"), plain);
}

TEST_P(SheetListsTest, TheResolutionsAreThoseThePrinterAnswers) {
    // The resolution capability answers two LONGs per entry, x then y. Equal values are shown as
    // "600 dpi" and unequal ones as "1200 x 600 dpi". An odd trailing value is dropped by the loop
    // condition.
    const std::vector<LONG> pairs = CapabilityList<LONG>(kResolutions, 2);
    ASSERT_FALSE(pairs.empty());
    std::vector<std::u16string> expected;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const std::string x = std::to_string(pairs[i]), y = std::to_string(pairs[i + 1]);
        const std::string text = x == y ? x + " dpi" : x + " x " + y + " dpi";
        expected.emplace_back(text.begin(), text.end());
    }
    std::vector<std::u16string> shown;
    std::u16string selected;
    DocumentSheet(nullptr, u"Макет", [&](HWND page) {
        desktop::click(GetDlgItem(page, 3033)); // custom quality
        // The action is queued before the click on 3032 that opens the dialog, so it runs on that
        // dialog, reads list 9009 and cancels.
        desktop::queueAction([&](HWND dialog) {
            shown = Texts(GetDlgItem(dialog, 9009));
            selected = Selected(GetDlgItem(dialog, 9009));
            desktop::click(GetDlgItem(dialog, IDCANCEL));
        });
        desktop::click(GetDlgItem(page, 3032));
    });
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(selected, expected.front()) << "the resolution the settings start with";
}

TEST_P(SheetListsTest, TheBookletLayoutsAreThoseThePrinterGivesForThePaper) {
    GUIDriver& model = Model();
    // The configuration entry 909 holds one child per paper, keyed by the internal media id. The
    // children of that paper are the layout values it allows.
    MPersistentObject* layouts = model.GetConfiguration()->FindByKey(909);
    ASSERT_NE(layouts, nullptr);
    const std::vector<std::u16string> papers = Names(kPaperNames, kPaperNameLength);
    const std::vector<WORD> numbers = CapabilityList<WORD>(kPapers);
    for (size_t i = 0; i < papers.size(); ++i) {
        SCOPED_TRACE(Narrow(papers[i]));
        WORD media = numbers[i];
        // The paper's capability number must convert. media, as ToInternalId leaves it, is matched
        // against the children's keys.
        ASSERT_TRUE(model.ToInternalId(media));
        // Value 0 is always offered first, ahead of the paper's own layouts.
        std::vector<LPARAM> expected = {0};
        for (MPersistentObject* paper : Children(layouts))
            if (paper->Key() == media)
                for (MPersistentObject* entry : Children(paper))
                    expected.push_back(MClassCast<GValueAttribute>(entry)->GetValue());
        std::vector<LPARAM> offered;
        std::vector<std::u16string> names;
        DocumentSheetWith(nullptr, [&](HWND sheet) {
            HWND page = ShowPage(sheet, u"Бумага");
            // The paper is chosen on the paper page first, because the layout combo (3025) on the
            // layout page is filled for the current paper.
            ASSERT_TRUE(ChooseText(GetDlgItem(page, 2015), papers[i]));
            page = ShowPage(sheet, u"Макет");
            offered = Data(GetDlgItem(page, 3025));
            names = Texts(GetDlgItem(page, 3025));
        });
        EXPECT_EQ(offered, expected);
        for (size_t n = 0; n < offered.size(); ++n)
            EXPECT_EQ(names[n], String(UINT(GValueStringMaps::Binding(SHORT(offered[n])))));
    }
}

TEST_P(SheetListsTest, TheAccessoriesAndModelsAreTheModelsOwn) {
    GUIDriver& model = Model();
    // Both lists start with the kNone text, followed by the optional devices of each kind in the
    // model's order.
    std::vector<std::u16string> outputs = {String(kNone)}, feeders = {String(kNone)};
    for (GPaperHandlingDevice* device : Accessories(model, GPaperHandlingDevice::kOutputDevice))
        outputs.push_back(DisplayText(device->GetDisplayString()));
    for (GPaperHandlingDevice* device : Accessories(model, GPaperHandlingDevice::kInputDevice))
        feeders.push_back(DisplayText(device->GetDisplayString()));
    ASSERT_GE(outputs.size(), 2u);
    // The first output accessory is the stacker. Its models, mapped through FiveEntryChoice to
    // resource ids, are what the model combo (7036) must offer once it is chosen.
    GPaperHandlingDevice* stacker = Accessories(model, GPaperHandlingDevice::kOutputDevice)[0];
    std::vector<WORD> models;
    stacker->ListModels(models);
    std::vector<std::u16string> modelNames;
    for (WORD id : models)
        modelNames.push_back(String(UINT(GValueStringMaps::FiveEntryChoice(SHORT(id)))));

    DeviceSheet(u"Конфигурация", [&](HWND page) {
        EXPECT_EQ(Texts(GetDlgItem(page, 7033)), outputs) << "the output accessories";
        EXPECT_EQ(Texts(GetDlgItem(page, 7037)), feeders) << "the paper feeders";
        EXPECT_EQ(Selected(GetDlgItem(page, 7033)), String(kNone));
        // While no output accessory is chosen, the model combo holds only the kNone text.
        EXPECT_EQ(Texts(GetDlgItem(page, 7036)), std::vector<std::u16string>{String(kNone)})
            << "no accessory, no model";
        ASSERT_TRUE(ChooseText(GetDlgItem(page, 7033), outputs[1]));
        EXPECT_EQ(Texts(GetDlgItem(page, 7036)), modelNames) << "the stacker's own";
        EXPECT_EQ(Selected(GetDlgItem(page, 7036)), modelNames.front());
    });
    // The sheet is opened again to expect that the output accessory chosen above is still
    // selected.
    DeviceSheet(
        u"Конфигурация",
        [&](HWND page) { EXPECT_EQ(Selected(GetDlgItem(page, 7033)), outputs[1]); }, false);
}

TEST_P(SheetListsTest, TheOutputBinsAreTheBinsOfTheInstalledDevices) {
    // Gathers the bins held by the selected model of every installed output device, in the model's
    // order. Other children of the model are skipped.
    const auto bins = [&](GUIDriver& model) {
        std::vector<std::u16string> names;
        for (MPersistentObject* child : Children(model.GetPaperHandlingDevices())) {
            auto* device = MClassCast<GPaperHandlingDevice>(child);
            if (!device || !device->IsInstalled() ||
                device->GetKind() != GPaperHandlingDevice::kOutputDevice)
                continue;
            for (MPersistentObject* held : Children(device->GetModel(device->GetSelectedModel())))
                if (auto* bin = MClassCast<GBin>(held))
                    names.push_back(DisplayText(bin->GetDisplayString()));
        }
        return names;
    };
    const auto shown = [&] {
        std::vector<std::u16string> names;
        DocumentSheet(nullptr, u"Назначение",
                      [&](HWND page) { names = Texts(GetDlgItem(page, 4022)); });
        return names;
    };
    // The bins are taken from a fresh model before and after the install, because Model() restores
    // the printer's settings as they are at that moment.
    const std::vector<std::u16string> plain = bins(Model());
    EXPECT_EQ(shown(), plain);
    InstallOnDeviceSheet(u"", String(11180));
    const std::vector<std::u16string> stacked = bins(Model());
    // The output accessory named by string 11180 is expected to add four bins, and the assignment
    // page's list (4022) must follow.
    EXPECT_EQ(stacked.size(), plain.size() + 4) << "the stacker's four bins";
    EXPECT_EQ(shown(), stacked);
}

TEST_P(SheetListsTest, TheMediaTypesAreThePrintersOwn) {
    GUIDriver& model = Model();
    std::vector<std::u16string> types;
    // Each resource mapping is one media type, named by its string id.
    for (MPersistentObject* child : Children(model.GetResourceMappings()))
        if (auto* mapping = MClassCast<GResourceMapping>(child))
            types.push_back(String(mapping->GetStringId()));
    std::vector<std::u16string> shown;
    DocumentSheet(nullptr, u"Бумага", [&](HWND page) { shown = Texts(GetDlgItem(page, 2018)); });
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front(), String(11101)) << "the automatic choice first";
    // Only membership is checked: every entry after the automatic choice must be one of the
    // printer's media types. Order and completeness are not checked.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_NE(std::find(types.begin(), types.end(), shown[i]), types.end())
            << Narrow(shown[i]) << " is no media type of the printer";
}

// The about box opened from a page lists the components the printer's settings describe,
// five lines each under a separator, in the order the settings hold them.
TEST_P(SheetListsTest, TheAboutBoxListsThePrintersComponents) {
    std::vector<std::u16string> shown;
    DocumentSheet(nullptr, u"Бумага", [&](HWND page) {
        // The action is queued before the click on 11525 that opens the about box. It copies every
        // line of list 11522 and closes the box with OK.
        desktop::queueAction([&](HWND about) {
            const LRESULT count = SendDlgItemMessageW(about, 11522, LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                WCHAR line[256] = {};
                SendDlgItemMessageW(about, 11522, LB_GETTEXT, WPARAM(i), LPARAM(line));
                shown.emplace_back(line);
            }
            desktop::click(GetDlgItem(about, IDOK));
        });
        desktop::click(GetDlgItem(page, 11525));
    });
    // The loaded setting object is owned here. Its entry 987 holds the components in the order the
    // settings keep them.
    std::unique_ptr<MPersistentObject> registry(Model().LoadSettingObject(368));
    ASSERT_NE(registry, nullptr);
    std::vector<std::u16string> expected;
    for (MPersistentObject* component : Children(registry->FindByKey(987))) {
        auto field = [&](uint32_t key) {
            auto* text = MClassCast<GStringAttribute>(component->FindByKey(key));
            // An attribute that is missing or not a string reads as an empty text.
            const KvWString wide(text ? text->GetValue() : KvCString(), KvWString::multiByte);
            return std::u16string(wide.data(), wide.length());
        };
        // A component with an empty field 989 adds no lines at all. Every other component adds
        // five: 70 dashes, field 989 with field 990, then fields 988, 993 and 994, each indented
        // by three spaces.
        if (field(989).empty())
            continue;
        expected.push_back(std::u16string(70, u'-'));
        expected.push_back(field(989) + u"   " + field(990));
        expected.push_back(u"   " + field(988));
        expected.push_back(u"   Extension support: " + field(993));
        expected.push_back(u"   " + field(994));
    }
    ASSERT_FALSE(expected.empty()) << "the printer describes no component with a name";
    EXPECT_EQ(shown, expected);
    // The second line, the first component's name line, is also pinned to a fixed text.
    EXPECT_EQ(shown[1], u"Tarn ColorLaser 5600   4.3.2.207");
}

TEST_P(SheetListsTest, TheWatermarksAreThoseThePrinterStores) {
    GUIDriver& model = Model();
    std::unique_ptr<MPersistentObject> stored(model.LoadSettingObject(366));
    ASSERT_NE(stored, nullptr);
    std::vector<std::u16string> expected;
    // Marks whose entry 384 is not a string attribute are skipped entirely.
    for (MPersistentObject* mark : Children(stored->FindByKey(378)))
        if (auto* name = MClassCast<GStringAttribute>(mark->FindByKey(384))) {
            // The entry without a name is the one that stands for no watermark.
            const KvWString wide(name->GetValue(), KvWString::multiByte);
            expected.push_back(wide.length() ? std::u16string(wide.data(), wide.length())
                                             : String(11060));
        }
    // At least two stored marks are required, so that the list holds more than the no-watermark
    // entry.
    ASSERT_GE(expected.size(), 2u) << "set-up stores the default watermarks";
    std::vector<std::u16string> shown;
    DocumentSheet(nullptr, u"Эффекты", [&](HWND page) { shown = Texts(GetDlgItem(page, 6011)); });
    EXPECT_EQ(shown, expected);
}

TEST_P(SheetListsTest, TheWatermarkFontsAreTheMachinesFaces) {
    std::vector<std::u16string> faces;
    HDC screen = GetDC(nullptr);
    // A null family name makes EnumFontFamiliesW report one face per family. Returning 1 keeps the
    // enumeration going.
    EnumFontFamiliesW(
        screen, nullptr,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM list) -> int {
            reinterpret_cast<std::vector<std::u16string>*>(list)->emplace_back(font->lfFaceName);
            return 1;
        },
        LPARAM(&faces));
    ReleaseDC(nullptr, screen);
    // Sorting and removing duplicates turns the faces into a set. Sorting the dialog's list as
    // well makes order irrelevant, but a face listed twice in the dialog still fails the
    // comparison.
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    ASSERT_FALSE(faces.empty());
    std::vector<std::u16string> shown;
    DocumentSheet(nullptr, u"Эффекты", [&](HWND page) {
        desktop::queueAction([&](HWND dialog) {
            shown = Texts(GetDlgItem(dialog, 5012));
            desktop::click(GetDlgItem(dialog, IDCANCEL));
        });
        // Button 6013 opens the watermark editor. The queued action reads its font list (5012) and
        // cancels.
        desktop::click(GetDlgItem(page, 6013));
    });
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, faces);
}

TEST_P(SheetListsTest, AQuickSetSavedOnOnePageIsListedOnEveryPage) {
    DocumentSheet(nullptr, u"Основные", [&](HWND page) {
        // The Save button (1012) must be enabled at once. The name is typed into the combo's edit
        // child before Save is clicked.
        desktop::click(GetDlgItem(page, 1032)); // landscape: the settings match no quick set
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1012))) << "Save, at once";
        HWND combo = GetDlgItem(page, 1011);
        desktop::typeOver(GetWindow(combo, GW_CHILD), u"Альбом");
        desktop::click(GetDlgItem(page, 1012));
    });
    DocumentSheetWith(nullptr, [&](HWND sheet) {
        std::vector<std::u16string> first;
        // Every page's quick set combo (1011), once sorted, must equal the first page's list.
        for (const char16_t* title : {u"Макет", u"Эффекты", u"Бумага", u"Основные", u"Цвет"}) {
            HWND page = ShowPage(sheet, title);
            ASSERT_NE(page, nullptr);
            std::vector<std::u16string> listed = Texts(GetDlgItem(page, 1011));
            std::sort(listed.begin(), listed.end());
            if (first.empty())
                first = listed;
            EXPECT_EQ(listed, first) << Narrow(title);
        }
        // The sorted list must hold exactly the default quick set's string and the name saved.
        EXPECT_EQ(first, (std::vector<std::u16string>{String(11052), u"Альбом"}))
            << "the default quick set and the one saved, as the pool holds them";
    });
}

INSTANTIATE_TEST_SUITE_P(ReferencePrinters, SheetListsTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<size_t>& printer) {
                             // Each instance is named after its driver's printer language, so the
                             // test names tell the three runs apart.
                             return std::string(printer.param == 0   ? "Vql5"
                                                : printer.param == 1 ? "PostScript"
                                                                     : "XL");
                         });

} // namespace
