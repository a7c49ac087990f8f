/*
 * Checks how GDisplayStringLoader finds the text of a GDisplayString record, which holds an id, a
 * default text and an optional module name. The text comes from the module's string table under
 * the id. The default is used for id 0, for an id missing from the table, and when no module can
 * be read. Text is cut to 255 characters. A record that names its module loads that module only
 * for the read. LoadTextOf changes which record is current, and later LoadText calls use it.
 */
#include "winnt40/services/GDisplayStringLoader.h"

#include "model/GDisplayString.h"
#include "platform/kernel/Kernel.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each character is cut to char, which is enough for the ASCII text these tests use.
std::string Narrow(const KvWString& text) {
    return std::string(text.data(), text.data() + text.length());
}

// Three hundred digits, the same text as string 2 in STRINGS.DLL, so the 255-character cut can be
// compared.
const std::string kLong = [] {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "0123456789";
    return text;
}();

// STRINGS.DLL's table: 1 "Letter", 2 three hundred digits, 40000 "Legal".
class DisplayStringLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        strings_ = LoadLibraryA("STRINGS.DLL");
        ASSERT_NE(strings_, nullptr);
    }
    void TearDown() override {
        FreeLibrary(strings_);
        machine::reset();
    }

    // A fresh loader is built for each read, so no record is carried over between cases.
    std::string Text(HMODULE module, const GDisplayString& record) {
        GDisplayStringLoader loader(module, &record);
        KvWString text;
        loader.LoadText(text);
        return Narrow(text);
    }

    HMODULE strings_ = nullptr;
};

TEST_F(DisplayStringLoaderTest, TheStringTableWinsOverTheDefaultText) {
    struct Case {
        WORD id;
        const char* defaultText;
        const char* expected;
    };
    const Case cases[] = {
        {1, "Default", "Letter"},   {40000, "", "Legal"},
        {0, "Default", "Default"},  {0, "", ""}, // id 0: the default text, even empty
        {99, "Default", "Default"},              // missing from the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Text(strings_, GDisplayString(c.id, c.defaultText, nullptr)), c.expected);
    }
    EXPECT_EQ(Text(strings_, GDisplayString(2, "Default", nullptr)), kLong.substr(0, 255))
        << "cut to 255 characters";
    EXPECT_EQ(Text(nullptr, GDisplayString(1, "Default", nullptr)), "Default")
        << "no module to read from";
}

TEST_F(DisplayStringLoaderTest, ARecordThatNamesItsModuleReadsThatModulesTable) {
    FreeLibrary(strings_);
    strings_ = nullptr;
    // Only the record names the module here; no module handle is passed.
    EXPECT_EQ(Text(nullptr, GDisplayString(1, "Default", "STRINGS.DLL")), "Letter");
    // A null handle afterwards shows the module read for the record was freed again.
    EXPECT_EQ(GetModuleHandleA("STRINGS.DLL"), nullptr) << "loaded for the read only";
    EXPECT_EQ(Text(nullptr, GDisplayString(1, "Default", "MISSING.DLL")), "Default");
    // A module without a string table.
    EXPECT_EQ(Text(nullptr, GDisplayString(1, "Default", "STANDIN.DLL")), "Default");
    // The library is loaded again so that TearDown has a module to free.
    strings_ = LoadLibraryA("STRINGS.DLL");
}

TEST_F(DisplayStringLoaderTest, LoadTextOfMakesTheRecordCurrent) {
    const GDisplayString letter(1, "L", nullptr), missing(98, "M", nullptr);
    GDisplayStringLoader loader(strings_, &letter);
    KvWString text;
    loader.LoadTextOf(text, &missing);
    EXPECT_EQ(Narrow(text), "M");
    loader.LoadText(text);
    // LoadText reads the record given last to LoadTextOf, not the one given to the constructor.
    EXPECT_EQ(Narrow(text), "M") << "the record given last";
    loader.LoadTextOf(text, &letter);
    EXPECT_EQ(Narrow(text), "Letter");
    loader.LoadTextOf(text, nullptr);
    // A null record gives null text, not empty text.
    EXPECT_TRUE(text.isNull());
}

} // namespace
