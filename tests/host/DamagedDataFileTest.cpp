// A driver data file is outside data: a person installs a driver from any file. Damaged
// copies of the reference printer's file are refused by every command that needs the printer
// (exit 1, with the reason), never answered as a printer with nothing, or with other papers;
// and the forms a printer's set-up adds leave the machine with the printer.
#include "tests/host/HostProgram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace {

void Write(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Where a text is stored in the file's string form: its length, the length again, the bytes.
size_t StoredText(const std::string& file, const std::string& text) {
    std::string stored(8, '\0');
    stored[0] = stored[4] = char(text.size());
    return file.find(stored + text);
}

class DamagedDataFileTest : public HostProgramTest {
protected:
    std::string Forms() { return host("form list").output; }
};

TEST_F(DamagedDataFileTest, EveryCommandRefusesAPrinterWhoseDataFileCannotBeRead) {
    const std::string sound = Read(install_->file("TCL5600V.DAT"));
    ASSERT_GT(sound.size(), 10000u);
    const size_t letter = StoredText(sound, "Letter");
    ASSERT_NE(letter, std::string::npos);
    const struct {
        const char* what;
        std::function<void(std::string&)> change;
    } kDamages[] = {
        {"cut in half", [](std::string& d) { d.resize(d.size() / 2); }},
        {"its head overwritten", [](std::string& d) { d.replace(0, 16, std::string(16, 'X')); }},
        // One bit of a paper name's length: the name would be "Letter" and eight zeros.
        {"a text longer than the text stored",
         [letter](std::string& d) { d[letter] = char(d[letter] | 0x08); }},
    };
    const std::string before = Forms();
    int n = 0;
    for (const auto& damage : kDamages) {
        SCOPED_TRACE(damage.what);
        std::string damaged = sound;
        damage.change(damaged);
        const std::string file = "damaged" + std::to_string(n) + ".dat";
        Write(File(file), damaged);
        const std::string printer = "Damaged" + std::to_string(n);
        const std::string driver = "Damaged Driver " + std::to_string(n++);
        HostRun run = host("printer add " + printer + " --driver '" + driver +
                           "' --port LPT1: --data-file " + file);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(Has(run.errors, "its driver could not set it up")) << run.errors;

        run = host("caps " + printer);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "tarnhost caps: the driver answers nothing for printer '" + printer +
                                  "' (answer 0 for its record size): is its data file whole?\n");
        EXPECT_EQ(host("caps " + printer + " papers").exitCode, 1);
        EXPECT_EQ(host("record " + printer).exitCode, 1);
        EXPECT_EQ(Forms(), before) << "a set-up that failed adds no form";
    }

    // The sound file gives the reference printer, whose forms go with it.
    Add("Sound", DriverNamed("VQL"));
    const HostRun caps = host("caps Sound papers");
    EXPECT_EQ(caps.exitCode, 0) << caps.errors;
    EXPECT_TRUE(Has(caps.output, "papers: 18\n      1  Letter ")) << caps.output;
    EXPECT_NE(Forms(), before);
    ASSERT_EQ(host("printer remove Sound").exitCode, 0);
    EXPECT_EQ(Forms(), before);
}

// Two printers of one driver share the forms its set-up added: they leave with the second.
TEST_F(DamagedDataFileTest, ThePrintersFormsLeaveWithTheLastPrinterOfItsDriver) {
    const std::string before = Forms();
    Add("First", DriverNamed("PS"));
    const std::string added = Forms();
    ASSERT_NE(added, before);
    EXPECT_TRUE(Has(added, "\tprinter\n")) << added;
    ASSERT_EQ(host("form add 'Card 10x15' 100000 150000").exitCode, 0);
    Add("Second", DriverNamed("PS"));
    ASSERT_EQ(host("printer remove First").exitCode, 0);
    EXPECT_TRUE(Has(Forms(), added.substr(before.size()))) << Forms();
    ASSERT_EQ(host("printer remove Second").exitCode, 0);
    EXPECT_EQ(Forms(), before + "69\tCard 10x15\t100000 x 150000\tuser\n");
}

} // namespace
