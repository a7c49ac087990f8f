// The VQL 5 driver's font selection: the selection texts of printer fonts with their height and
// pitch, what is sent again and what is not, the text direction, and the selection of TrueType
// soft fonts with their text path and synthetic styles.
#include "tests/output/vql/VqlTextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

KV_REGISTER_CLASS(TestWidthSource);
KV_REGISTER_CLASS(TestTextFontBody);
KV_REGISTER_CLASS(vqltext::Font);

namespace {

using vqltest::Texts;
using vqltext::TextJob;

size_t IndexOf(const Texts& texts, const std::string& text) {
    return size_t(std::find(texts.begin(), texts.end(), text) - texts.begin());
}

size_t CountOf(const Texts& texts, const std::string& text) {
    return size_t(std::count(texts.begin(), texts.end(), text));
}

} // namespace

TEST(GVql5eFontSelect, SelectionTextTakesTheHeightAndPitchOnce) {
    struct Case {
        const char* select;
        LONG fontKind;
        const char* text;
    };
    const char* height = "%f25 2/A+25/i25*100/%F2";
    const char* pitch = "%f12000 25 2/A+25/i25*/%F2";
    const std::vector<Case> cases = {
        {"#1B(s#HEIGHTV", 0, nullptr},
        {"#1B(s#WIDTHh#PITCHh#HEIGHTv#HEIGHTV", 0, nullptr},
        {"#1B(s3T", 0, "#1B(s3T"},
    };
    std::string expected = std::string("#1B(s") + height + "V";
    EXPECT_EQ(
        std::string(GVql5e::ResidentSelectionText(vqltext::Resident(cases[0].select, {4})).data()),
        expected);
    // Only the first of each is replaced.
    expected = std::string("#1B(s") + pitch + "h" + pitch + "h" + height + "v#HEIGHTV";
    EXPECT_EQ(
        std::string(GVql5e::ResidentSelectionText(vqltext::Resident(cases[1].select, {4})).data()),
        expected);
    EXPECT_EQ(
        std::string(GVql5e::ResidentSelectionText(vqltext::Resident(cases[2].select, {4})).data()),
        cases[2].text);
    // Font kind 2: size and pitch, then the name three times through the alphanumeric id.
    expected = std::string("#1B(s") + pitch + "h" + height + "V" + "#1B&n%fD1+%A0W%0NAME" +
               "#1B&n%fD1+%A0W#01NAME" + "#1B&n%fD1+%A0W#02NAME";
    EXPECT_EQ(
        std::string(GVql5e::ResidentSelectionText(vqltext::Resident("NAME", {4}, 4, 0, 2)).data()),
        expected);
}

TEST(GVql5eFontSelect, ResidentFontIsSelectedOnceWithItsSizeInPoints) {
    // A 12-point font at 600 dpi: 100 dots give 12.00 points and a pitch of 10.00.
    TextJob job({2}, {vqltext::Resident("#1B(s#HEIGHTv#WIDTHh#PITCHH", {4})});
    job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
    ASSERT_EQ(job.Text(u"AB", 4), 0);
    ASSERT_EQ(job.Text(u"CD", 4), 0);
    const Texts texts = job.SinceMark();
    EXPECT_EQ(CountOf(texts, "ESC(19U"), 1u);
    EXPECT_EQ(CountOf(texts, "ESC(s12.00v10.00h10.00H"), 1u);
    // No soft font for a font the printer holds.
    EXPECT_EQ(CountOf(texts, "ESC*c1001D"), 0u);

    // 12.1 points (about 100.8 dots) round to the nearest quarter: 12.00 again.
    TextJob larger({2}, {vqltext::Resident("#1B(s#HEIGHTV", {4}, 4, 1)});
    larger.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
    larger.keeper->face.height = 101;
    ASSERT_EQ(larger.Text(u"AB", 4), 0);
    EXPECT_EQ(CountOf(larger.SinceMark(), "ESC(s12.00V"), 1u);
}

TEST(GVql5eFontSelect, TextDirectionIsSentOnlyWhenTheAngleChanges) {
    TextJob job({2});
    // 90 degrees: cos / 4 and sin / 4 of the integer trigonometry.
    job.driver.SetTextDirection(90.0f);
    Texts texts = job.SinceMark();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(Texts(texts.end() - 2, texts.end()), (Texts{"SB0", "DI0,8192"}));
    job.Mark();
    job.driver.SetTextDirection(90.0f);
    EXPECT_TRUE(job.SinceMark().empty());
    // Back to 0: the default direction, in DVL/2.
    job.driver.SetTextDirection(0.0f);
    EXPECT_EQ(job.SinceMark(), (Texts{"DI", "ESC%0A"}));
    EXPECT_EQ(job.driver.CurrentFont().angle, 0.0f);
}

TEST(GVql5eFontSelect, AScalablePrinterFontTurnedSelectsInDvl2) {
    // A rotated scalable printer font: its symbol set in DVL/2, then its selection text and
    // the direction.
    TextJob job({2});
    GVql5e::TextFont font = GVql5e::ReadTextFont(job.keeper.get());
    font.face = vqltext::Face(GTextFontFace::kBitmapData);
    font.angle = 90.0f;
    job.driver.SelectResidentFont(font, vqltext::Resident("SS", {4}, 4, 1), 4);
    const Texts texts = job.SinceMark();
    EXPECT_LT(IndexOf(texts, "SD1,629"), IndexOf(texts, "SS"));
    EXPECT_LT(IndexOf(texts, "SS"), IndexOf(texts, "DI0,8192"));
    EXPECT_LT(IndexOf(texts, "DI0,8192"), texts.size());
}

TEST(GVql5eFontSelect, KindSixteenOnAFontTaggedSixteenSelectsTheKindFourSymbolSet) {
    // The printer font's codes lack 16, but its tag is 16: the text goes unconverted.
    TextJob job({2}, {vqltext::Resident("#1B(s3T", {4}, 16)});
    job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData, 4);
    ASSERT_EQ(job.Text(u"AB", 16), 0);
    const Texts texts = job.SinceMark();
    EXPECT_EQ(CountOf(texts, "ESC(19U"), 1u);
    EXPECT_EQ(CountOf(texts, "ESC(s3T"), 1u);
    EXPECT_EQ(CountOf(texts, "AB"), 1u);
}

TEST(GVql5eFontSelect, TrueTypeSoftFontSelectionPathIdAndStyles) {
    TextJob job({2});
    GVql5e::TextFont font = GVql5e::ReadTextFont(job.keeper.get());
    font.face = vqltext::Face(GTextFontFace::kOutlineData);
    GVqlDownloadedFont first(&job.driver, &job.driver);
    GVqlDownloadedFont second(&job.driver, &job.driver);

    // Fixed pitch: pitch from the resolution and the average width, then the height.
    font.face.vertical = 1;
    job.driver.SelectTrueTypeFont(font, first, 2);
    Texts texts = job.SinceMark();
    EXPECT_EQ(texts, (Texts{"ESC(16A", "ESC(s0p12.00h12.00V", "ESC&c-1T", "ESC(1001X"}));

    // The same font again: the path and the id are in force.
    job.Mark();
    job.driver.SelectTrueTypeFont(font, first, 2);
    EXPECT_EQ(job.SinceMark(), (Texts{"ESC(16A", "ESC(s0p12.00h12.00V"}));

    // A horizontal, proportional font: path 0, the new id; synthetic italic and bold.
    job.Mark();
    font.face.vertical = 0;
    font.face.fixedPitch = 0;
    font.face.wantsItalic = 1;
    font.face.requestedWeight = 700;
    job.driver.SelectTrueTypeFont(font, second, 2);
    EXPECT_EQ(job.SinceMark(),
              (Texts{"ESC(16A", "ESC(s1p12.00V", "ESC&c0T", "ESC(1002X", "ESC(s1S", "ESC(s3B"}));
    // Heavier than 700, then neither: the styles go off once.
    job.Mark();
    font.face.requestedWeight = 900;
    job.driver.SelectTrueTypeFont(font, second, 2);
    EXPECT_EQ(CountOf(job.SinceMark(), "ESC(s4B"), 1u);
    job.Mark();
    font.face.wantsItalic = 0;
    font.face.requestedWeight = 400;
    job.driver.SelectTrueTypeFont(font, second, 2);
    job.driver.SelectTrueTypeFont(font, second, 2);
    texts = job.SinceMark();
    EXPECT_EQ(CountOf(texts, "ESC(s0S"), 1u);
    EXPECT_EQ(CountOf(texts, "ESC(s0B"), 1u);
}

// A printer font and a soft font of one size and kind take turns: each is selected anew
// whenever it comes back, or the printer font's text would print in the soft font still in
// force.
TEST(GVql5eFontSelect, APrinterFontAndASoftFontTakingTurnsAreEachSelectedAnew) {
    TextJob job({2});
    GVql5e::TextFont soft = GVql5e::ReadTextFont(job.keeper.get());
    soft.face = vqltext::Face(GTextFontFace::kOutlineData);
    GVql5e::TextFont printer = soft;
    printer.face = vqltext::Face(GTextFontFace::kBitmapData);
    const GDeviceFontDescription resident = vqltext::Resident("#1B(s#HEIGHTV", {4});
    GVqlDownloadedFont record(&job.driver, &job.driver);
    job.driver.SelectTrueTypeFont(soft, record, 4);
    job.driver.SelectResidentFont(printer, resident, 4);
    job.Mark();
    job.driver.SelectTrueTypeFont(soft, record, 4);
    EXPECT_EQ(CountOf(job.SinceMark(), "ESC(1001X"), 1u);
    job.Mark();
    job.driver.SelectResidentFont(printer, resident, 4);
    EXPECT_EQ(job.SinceMark(), (Texts{"ESC(19U", "ESC(s12.00V"}));
}

TEST(GVql5eFontSelect, APrinterFontSelectedByNameSendsItsNameByteForByte) {
    // The name goes under a byte count: a "#" or "%" in it is a character of the name, not
    // a byte or a number of the driver's own commands, else the count no longer matches and
    // the printer reads the commands behind the name as part of it, or prints them.
    for (const std::string name : {"NAME", "Bar#Code 39", "50%Gray", "C#1B", "100%%"}) {
        SCOPED_TRACE(name);
        TextJob job({2}, {vqltext::Resident(name.c_str(), {4}, 4, 1, 2)});
        job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
        ASSERT_EQ(job.Text(u"AB", 4), 0);
        const std::string bytes = job.BytesSinceMark();
        const std::string count = std::to_string(name.size() + 1);
        for (const char operation : {'\0', '\1', '\2'}) {
            const std::string command = "\x1B&n" + count + "W" + operation + name;
            EXPECT_NE(bytes.find(command), std::string::npos) << int(operation);
        }
        EXPECT_EQ(CountOf(job.SinceMark(), "AB"), 1u);
    }
}
