// The host's sheet command on a printer whose configuration plug-in gives pages: the
// reference printer's data file with the test plug-in PLUGA (two pages, each with a check box
// 101) named in its plug-in list, installed by the host program and driven through it.
#include "filters/GFilter.h"
#include "fonts/storage/FontLocations.h"
#include "kv/KvCString.h"
#include "model/GConfiguration.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "platform/kernel/WinPath.h"
#include "reference/ReferencePrinter.h"

#include "tests/reference/UIDriverFixture.h"
#include "tests/support/FontDataFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

std::pair<int, std::string> Host(const TempDir& dir, const std::string& arguments) {
    const std::string command = "cd '" + dir.path() + "' && '" + testBinaryDir() +
                                "/tarnhost' --store '" + dir.file("machine.db") + "' " + arguments +
                                " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(ConsoleSheet, TheSheetsPagesAreListedPicturedAndDrivenAsAPersonWould) {
    TempDir dir;
    std::unique_ptr<MPersistentObject> model = BuildReferencePrinter(OutputLanguage::kVql5);
    // The plug-in list lies in the settings template of the printer's configuration.
    auto* printer = dynamic_cast<GFilter*>(
        model->Key() == keys::kPrinter ? model.get() : model->FindByKey(keys::kPrinter));
    ASSERT_NE(printer, nullptr);
    ASSERT_NE(printer->GetConfiguration(), nullptr);
    MPersistentObject* settingsTemplate =
        printer->GetConfiguration()->FindByKey(keys::kSettingsTemplate);
    ASSERT_NE(settingsTemplate, nullptr);
    MPersistentObject* plugins = settingsTemplate->FindByKey(keys::kPlugIns);
    ASSERT_NE(plugins, nullptr);
    plugins->RemoveAllChildren();
    plugins->AddChild(std::make_unique<GStringAttribute>(KvCString("PLUGA.DLL"), 0));
    ASSERT_TRUE(SaveDriverDataFile(*model, dir.file("PLUGGED.DAT")));
    auto added = Host(dir, "printer add Plugged --driver 'Tarn Plugged' --port LPT1: "
                           "--data-file PLUGGED.DAT");
    ASSERT_EQ(added.first, 0) << added.second;
    std::filesystem::create_directory(dir.file("pictures"));

    auto run = Host(dir, "sheet Plugged --document --png pictures --do page=2 --do click=101 "
                         "--do ok --out sheet.rec");
    EXPECT_EQ(run.first, 0) << run.second;
    const std::string& out = run.second;
    EXPECT_NE(out.find(": 2 pages\npage 1 \""), std::string::npos) << out;
    EXPECT_NE(out.find("#101 \"Включить\""), std::string::npos) << out;
    EXPECT_NE(out.find("page 2 \""), std::string::npos) << out;
    EXPECT_NE(out.find("action page=2\naction click=101\naction ok\n"), std::string::npos) << out;
    EXPECT_NE(out.find("sheet closed with OK\npublic part ("), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(dir.file("pictures/page-1.png")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("pictures/page-2.png")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("sheet.rec")));

    // A control that is not there, and a page that is not: the sheet is cancelled and the
    // person told why.
    run = Host(dir, "sheet Plugged --document --do click=999 --do ok");
    EXPECT_EQ(run.first, 1) << run.second;
    EXPECT_NE(run.second.find("no control 999 on the dialog in front"), std::string::npos)
        << run.second;
    EXPECT_NE(run.second.find("sheet closed with Cancel"), std::string::npos) << run.second;
    run = Host(dir, "sheet Plugged --document --do page=7");
    EXPECT_EQ(run.first, 1) << run.second;
    EXPECT_NE(run.second.find("no page '7' (the sheet has 2)"), std::string::npos) << run.second;
    // Without OK the sheet is cancelled and the caller's record left unwritten.
    run = Host(dir, "sheet Plugged --document");
    EXPECT_EQ(run.first, 0) << run.second;
    EXPECT_NE(run.second.find("sheet closed with Cancel\n"), std::string::npos) << run.second;
    EXPECT_EQ(run.second.find("public part"), std::string::npos) << run.second;
}

// Every value the driver keeps in a printer's data, made by the road a person takes that
// writes it, reads back through the driver's own reader (written anew, it is the same bytes)
// and is shown by printer show as what it is, never as damaged: the set-up's settings and
// quick sets, a quick set saved, a font DIMM added and removed on the device sheet, and the
// maps of trays and bins an extension's registration keeps (no command registers one: the
// test does, as the spooler's caller would).
TEST(ConsoleSheet, EveryValueTheDriverStoresReadsBackAsItWasWritten) {
    TempDir dir;
    std::ofstream(dir.file("SHOP.TND"), std::ios::binary)
        << fontdatafile::Build("Shop fonts", "Font Tools", {}, 0);

    // The driver's side, in this process, on the store the commands use.
    machine::reset();
    machine::setMessageBoxEcho(false);
    ASSERT_TRUE(machine::useStore(dir.file("machine.db")));
    GOSFactory* factory = GUIOSFactory::Create();
    ASSERT_NE(factory, nullptr);
    // The printer the commands add, through one handle with all access.
    HANDLE admin = nullptr;
    const auto driver = [&admin] {
        if (!admin)
            admin = uidrivertest::OpenPrinterWith(u"Office", PRINTER_ALL_ACCESS);
        EXPECT_NE(admin, nullptr);
        auto object = std::make_unique<GUIDriver>(
            admin, KvWString(u"Office"),
            KvWString(uidrivertest::Widened(uidrivertest::kVqlDriver.driverName).c_str()),
            KvWString(u"LPT1:"));
        EXPECT_TRUE(GDriverServer::LoadObjectParts(*object));
        return object;
    };
    const auto command = [&dir](const std::string& arguments) {
        return [&dir, arguments] {
            const auto run = Host(dir, arguments);
            ASSERT_EQ(run.first, 0) << arguments << ": " << run.second;
        };
    };
    const std::string dimms = "sheet Office --device --do page=2 --do click=7049 ";
    // The DIMM's data file, which the add dialog copies into the driver's directory, beside
    // the test program: it goes when the test does.
    std::string copied;
    // Setting objects are kept under their keys' numbers.
    const std::string settings = std::to_string(keys::kInstalledOptions);

    // What printer show says of the value (a part), and what the driver reads of a number
    // or text (empty for a stored object, which its reader reads whole).
    struct Value {
        std::string name;
        std::string shown;
        std::function<void(GUIDriver&)> read = nullptr;
    };
    const struct {
        const char* road;
        std::function<void()> take;
        std::vector<Value> values;
    } kRoads[] = {
        {"the printer's set-up",
         command("printer add Office --driver '" +
                 std::string(uidrivertest::kVqlDriver.driverName) + "' --port LPT1:"),
         {{settings, "stored settings " + settings + " ("},
          {std::to_string(keys::kWatermarkSection), "string 386 = \"Arial\""},
          {std::to_string(keys::kExtensionRegistry), "  composite 368\n"}}},
        {"a quick set saved",
         command("sheet Office --document --do type=1011:Mine --do click=1012 --do ok"),
         {{"QuicksetPool", "= \"Mine\""}}},
        {"a font DIMM added on the device sheet",
         command(dimms + "--do click=7047 --do click=7110 --do pick=SHOP.TND --do click=7201 "
                         "--do ok --do ok --do ok"),
         {{"DIMMFonts1", "  DIMMFonts1\tREG_SZ\tSHOP.TND\n",
           [&copied](GUIDriver& d) {
               const KvWString path = GetFontLocationPath(d, kFirstDimmLocation);
               copied = platform::WinPath::toPosix(std::u16string(path.data(), path.length()));
               EXPECT_TRUE(copied.ends_with("/SHOP.TND")) << copied;
           }},
          {"DisabledMSDs", "  DisabledMSDs\tREG_DWORD\t4096 ",
           [](GUIDriver& d) {
               EXPECT_EQ(GetMassStorageDeviceState(d, kFirstDimmLocation),
                         DWORD(kMassStorageInUse));
           }},
          {"MassStorageFonts", "  MassStorageFonts\tREG_DWORD\t1 ",
           [](GUIDriver& d) { EXPECT_TRUE(IsMassStorageFontsOn(d)); }}}},
        {"the font DIMM removed",
         command(dimms + "--do click=7048 --do choose=7105:0 --do click=7107 --do ok --do ok "
                         "--do ok"),
         {{"AddedFonts", "stored settings AddedFonts (28 bytes):\n  font list composite 414\n"},
          {"DisabledMSDs", "  DisabledMSDs\tREG_DWORD\t8192 ",
           [](GUIDriver& d) {
               EXPECT_EQ(GetMassStorageDeviceState(d, kFirstDimmLocation), DWORD(kMassStorageOff));
           }}}},
        {"an extension that declares trays and bins registered",
         [&driver] {
             auto registering = driver();
             ASSERT_EQ(registering->RegisterExtension("EXTMAPS.DLL", 0), 0);
         },
         {{"RNXBinPool", "stored settings RNXBinPool ("},
          {"RNXOSTrayMap", "  resource mapping list 84\n    mapping 4 -> 6 (string 10503)\n"},
          {"RNXPDLTrayMap", "  association list 85\n    1 = value 1\n"},
          {"RNXZKMBinMap", "  association list 93\n    31 = selection \"STACKERBIN2\"\n"}}},
    };
    for (const auto& road : kRoads) {
        SCOPED_TRACE(road.road);
        road.take();
        const auto show = Host(dir, "printer show Office");
        ASSERT_EQ(show.first, 0) << show.second;
        auto object = driver();
        for (const Value& value : road.values) {
            SCOPED_TRACE(value.name);
            EXPECT_NE(show.second.find(value.shown), std::string::npos) << show.second;
            EXPECT_EQ(show.second.find("stored settings " + value.name + " (" + "damaged"),
                      std::string::npos);
            if (value.read) {
                value.read(*object);
                continue;
            }
            EXPECT_EQ(show.second.find("stored settings " + value.name + ": damaged"),
                      std::string::npos)
                << show.second;
            const size_t line = show.second.find("stored settings " + value.name + " (");
            ASSERT_NE(line, std::string::npos) << show.second;
            EXPECT_EQ(show.second.substr(line, show.second.find('\n', line) - line).find("damaged"),
                      std::string::npos)
                << show.second;
            const KvWString name(uidrivertest::Widened(value.name.c_str()).c_str());
            std::vector<BYTE> stored, again;
            ASSERT_TRUE(factory->ReadPrinterDataBinary(*object, name, stored));
            std::string damage;
            std::unique_ptr<MPersistentObject> read(factory->RestoreObject(*object, name, &damage));
            ASSERT_NE(read, nullptr) << damage;
            EXPECT_EQ(damage, "");
            ASSERT_TRUE(factory->StoreObject(*object, name, *read));
            ASSERT_TRUE(factory->ReadPrinterDataBinary(*object, name, again));
            EXPECT_TRUE(again == stored)
                << again.size() << " bytes written anew, " << stored.size() << " stored";
        }
    }
    if (!copied.empty())
        std::filesystem::remove(copied);
    if (admin)
        ClosePrinter(admin);
    delete GDriverServer::Instance();
    delete GOSFactory::Instance();
    machine::reset();
}

} // namespace
