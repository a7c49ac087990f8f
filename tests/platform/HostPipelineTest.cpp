// The host program's pipeline command: a job of the reference printer's current settings
// through the page filters named into the recorder, as a person runs it on a store of their own.
#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

class HostPipelineTest : public ::testing::Test {
protected:
    struct Run {
        int exitCode;
        std::string output;
    };

    void SetUp() override {
        const Run added =
            host("printer add Office --driver 'Tarn ColorLaser 5600 VQL' --port LPT1:");
        ASSERT_EQ(added.exitCode, 0) << added.output;
    }

    Run host(const std::string& arguments) {
        std::string command = "TARN_STORE='" + dir_.file("machine.db") + "' XDG_DATA_HOME='" +
                              dir_.file("data") + "' HOME='" + dir_.file("home") + "' " +
                              testBinaryDir() + "/tarnhost " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[512];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        int status = pipe ? pclose(pipe) : -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

    static std::vector<std::string> Lines(const std::string& output) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The commands that reached the recorder (the tree's top level).
    static std::vector<std::string> Commands(const std::string& output) {
        std::vector<std::string> commands;
        for (const std::string& line : Lines(output))
            if (line.rfind("  G", 0) == 0)
                commands.push_back(line.substr(2, line.find(' ', 2) - 2));
        return commands;
    }
    static size_t Count(const std::string& output, const std::string& text) {
        size_t count = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
            ++count;
        return count;
    }
    // The files the output says were made (+) or removed (-), in order.
    static std::vector<std::string> Files(const std::string& output, char sign) {
        std::vector<std::string> files;
        for (const std::string& line : Lines(output))
            if (line.rfind(std::string("  ") + sign + " ", 0) == 0)
                files.push_back(line.substr(line.find_last_of('/') + 1));
        return files;
    }

    TempDir dir_;
};

TEST_F(HostPipelineTest, WithoutFiltersTheBuildersJobReachesTheRecorder) {
    const Run run = host("pipeline Office --pages 2 --copies 3");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(
        Commands(run.output),
        (std::vector<std::string>{"GDocumentStart", "GPageStart", "GRectangleGraphic", "GPageEnd",
                                  "GPageStart", "GRectangleGraphic", "GPageEnd", "GDocumentEnd"}));
    // The document body of the settings, with what the builder adds.
    EXPECT_NE(
        run.output.find(
            "      GAttributeComposite 379\n        GValueAttribute 382 (watermark-pages) = 2\n"),
        std::string::npos);
    EXPECT_NE(run.output.find("      GValueAttribute 600 = 0\n"), std::string::npos);
    EXPECT_NE(run.output.find("      GMedia 259 id 1 paper 5100x6600"), std::string::npos)
        << "Letter made a media";
    // Three copies, repeated page by page.
    EXPECT_NE(run.output.find("      GValueAttribute 291 (copies) = 3\n"), std::string::npos);
    EXPECT_NE(run.output.find("      GValueAttribute 247 = 1\n"), std::string::npos);
    EXPECT_GE(Count(run.output, "      GValueAttribute 257 = 3\n"), 4u);
    EXPECT_TRUE(Files(run.output, '+').empty());
}

TEST_F(HostPipelineTest, SpoolingFiltersShowTheirFilesAndOrder) {
    // Reverse order: three pages, each in a page file and a font file; the document end sends
    // them last page first, and every file is gone afterwards.
    const Run reverse = host("pipeline Office --pages 3 --filter reverse-order --set 710=1");
    ASSERT_EQ(reverse.exitCode, 0) << reverse.output;
    const std::vector<std::string> made = Files(reverse.output, '+');
    ASSERT_EQ(made.size(), 6u) << reverse.output;
    std::vector<std::string> removed = Files(reverse.output, '-');
    std::vector<std::string> sortedMade = made;
    std::sort(sortedMade.begin(), sortedMade.end());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, sortedMade) << "nothing is left";
    std::vector<std::string> fontFiles;
    for (const std::string& file : made)
        if (file.size() > 4 && file.substr(file.size() - 4) == ".rft")
            fontFiles.push_back(file);
    ASSERT_EQ(fontFiles.size(), 3u);
    std::vector<size_t> at;
    for (const std::string& file : fontFiles)
        at.push_back(reverse.output.find(file + "\"\n"));
    ASSERT_NE(at[0], std::string::npos);
    EXPECT_GT(at[0], at[1]) << "page 1 comes after page 2";
    EXPECT_GT(at[1], at[2]) << "page 2 comes after page 3";
    EXPECT_EQ(Commands(reverse.output).back(), "GCommandComposite");

    // Copy page, for a media type its list marks "LOW" (907 = 4): two pages spooled once,
    // sent twice each.
    const Run copies = host("pipeline Office --pages 2 --filter copy-page --copies 2 --set 907=4");
    ASSERT_EQ(copies.exitCode, 0) << copies.output;
    EXPECT_EQ(Files(copies.output, '+').size(), 4u) << copies.output;
    EXPECT_EQ(Files(copies.output, '-').size(), 4u);
    EXPECT_EQ(Count(copies.output, "    GCommandCompositeOnDisk 0\n"), 4u);

    // The booklet spools its pages in ".pg" and ".fnt" files.
    const Run booklet =
        host("pipeline Office --pages 2 --filter booklet --set duplex=2 --set 279=1");
    ASSERT_EQ(booklet.exitCode, 0) << booklet.output;
    const std::vector<std::string> bookletFiles = Files(booklet.output, '+');
    ASSERT_EQ(bookletFiles.size(), 4u) << booklet.output;
    EXPECT_EQ(Files(booklet.output, '-').size(), 4u);
    EXPECT_EQ(
        std::count_if(bookletFiles.begin(), bookletFiles.end(),
                      [](const std::string& f) { return f.find(".pg") != std::string::npos; }),
        2);

    // Four-up: five pages on two sheets, one page start and one page end for each.
    const Run nup = host("pipeline Office --pages 5 --filter n-up --set 266=4");
    ASSERT_EQ(nup.exitCode, 0) << nup.output;
    EXPECT_EQ(Count(nup.output, "GPageStart 0"), 2u);
    EXPECT_EQ(Count(nup.output, "GPageEnd 0"), 2u);

    // Every filter at once still runs the job to its end.
    const Run all = host("pipeline Office --pages 2 --filter scale-page --filter fit-to-size "
                         "--filter emulate-margins --filter letterhead --filter tintara "
                         "--filter back-cover --filter copy-page --filter manual-duplex "
                         "--set 269=50");
    ASSERT_EQ(all.exitCode, 0) << all.output;
    EXPECT_NE(all.output.find("document end"), std::string::npos);
}

TEST_F(HostPipelineTest, BadUsageAndMissingPrintersAreRefused) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* message;
    };
    for (const Case& c : {
             Case{"pipeline", 2, "needs a printer"},
             Case{"pipeline Nobody", 1, "no printer 'Nobody'"},
             Case{"pipeline Office --filter nope", 2, "no filter 'nope' (filters: copy-page"},
             Case{"pipeline Office --pages 0", 2, "--pages takes a number from 1 to 10000"},
             // The copies are told the printer's range, as --set copies is.
             Case{"pipeline Office --copies x", 2, "'copies' takes 1 to 999, not 'x'"},
             Case{"pipeline Office --set 710", 2, "--set takes NAME=VALUE or KEY=VALUE"},
             // A number past 16 bits is told what the setting takes: its choices, or the
             // numbers its readers read.
             Case{"pipeline Office --set 710=40000", 2, "'710' takes 0 or 1, not '40000'"},
             Case{"pipeline Office --set 251=40000", 2, "'251' takes 0 to 5, not '40000'"},
             Case{"pipeline Office --pages", 2, "--pages needs a value"},
             Case{"pipeline Office --colour red", 2, "unknown option '--colour'"},
         }) {
        SCOPED_TRACE(c.arguments);
        const Run run = host(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

} // namespace
