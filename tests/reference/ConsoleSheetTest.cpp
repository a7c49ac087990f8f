// The host's sheet command on a printer whose configuration plug-in gives pages: the
// reference printer's data file with the test plug-in PLUGA (two pages, each with a check box
// 101) named in its plug-in list, installed by the host program and driven through it.
#include "filters/GFilter.h"
#include "kv/KvCString.h"
#include "model/GConfiguration.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "reference/ReferencePrinter.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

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

} // namespace
