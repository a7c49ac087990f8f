// The procedure sets of downloaded fonts as Ghostscript runs them: every name they define,
// the Windows Latin-1 glyph names, the Type 42 character names, a Type 3 glyph drawn from
// its rows, and each kind's shown fonts made with its own matrix whatever set came last.
#include "output/postscript/GPSFontProcSets.h"

#include "tests/output/postscript/PSWriterTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the PostScript and answers what it printed; a check prints "bad" and a reason.
CommandResult RunPostScript(const std::string& program, const std::string& device = "nullpage") {
    TempDir dir;
    WriteFile(dir.file("job.ps"), program);
    return RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" + device + " " +
                      dir.file("job.ps"));
}

std::string AllSets() {
    return std::string(Type1ProcSet()) + std::string(Type3ProcSet()) + std::string(Type42ProcSet());
}

const char kCheck[] = "/bad {(bad ) print == flush} def\n";

TEST(GPSFontProcSetTest, EverySetDefinesItsNames) {
    const std::pair<std::string_view, std::vector<const char*>> sets[] = {
        {Type3ProcSet(),
         {"T3FastDL", "StdWinLatin1Encoding", "fM", "t3mF", "insertnum", "T3DdlCh", "T3DdlChStd",
          "AddImg", "AddImgStd", "T3initFont", "PSNewDict", "DefineNewFont"}},
        {Type1ProcSet(),
         {"GBufHex", "GBufGlyph", "fM", "t1mF", "GInitEncoding", "T1InitFont",
          "DefineNewType1Font"}},
        {Type42ProcSet(),
         {"fM", "initFont", "t42mF", "T42DCS", "Type42Encoding", "Type42DictBegin", "t42CSB",
          "t42BBC", "t42EBC"}},
    };
    for (const auto& [text, names] : sets) {
        std::string program = std::string(kCheck) + std::string(text);
        for (const char* name : names)
            program += std::string("userdict /") + name + " known not {/" + name + " bad} if\n";
        const CommandResult run = RunPostScript(program);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "") << run.output;
    }
}

TEST(GPSFontProcSetTest, GlyphNamesOfTheLatin1EncodingAndTheType42Characters) {
    const CommandResult run = RunPostScript(std::string(kCheck) + AllSets() + R"PS(
StdWinLatin1Encoding length 256 ne {/length bad} if
[0 1 31 {} for 127 129 141 142 143 144 157 158 160] {dup StdWinLatin1Encoding exch get
 /.notdef ne {bad} {pop} ifelse} forall
StdWinLatin1Encoding 128 get /Euro ne {/Euro bad} if
StdWinLatin1Encoding 173 get /hyphen ne {/hyphen bad} if
StdWinLatin1Encoding 65 get /A ne {/A bad} if
StdWinLatin1Encoding 255 get /ydieresis ne {/ydieresis bad} if
T42DCS length 257 ne {T42DCS length bad} if
T42DCS /.notdef known not {/notdef bad} if
T42DCS /G0 known T42DCS /G255 known and not {/G bad} if
)PS");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "") << run.output;
    EXPECT_STREQ(kStdWinLatin1Names[128], "Euro");
    EXPECT_STREQ(kStdWinLatin1Names[173], "hyphen");
}

TEST(GPSFontProcSetTest, EachKindMakesItsShownFontsWithItsOwnMatrix) {
    // The Type 3 set written after the others must not turn the outline fonts over.
    const CommandResult run = RunPostScript(std::string(kCheck) + Type1ProcSet().data() +
                                            Type42ProcSet().data() + Type3ProcSet().data() + R"PS(
/Base << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 0 0]
 /Encoding 256 array /BuildChar {pop pop 0 0 setcharwidth} >> definefont pop
/One /Base t1mF /FortyTwo /Base t42mF /Three /Base t3mF
/One findfont /FontMatrix get 3 get 0 ge {/t1mF bad} if
/FortyTwo findfont /FontMatrix get 3 get 0 ge {/t42mF bad} if
/Three findfont /FontMatrix get 3 get 0 le {/t3mF bad} if
/Three findfont /FID known not {/FID bad} if
2048 1 5 T1InitFont t1newfontname /DDL005001 ne {t1newfontname bad} if
5 1 initFont t42newfontname /DDL001005 ne {t42newfontname bad} if
)PS");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "") << run.output;
}

TEST(GPSFontProcSetTest, AType3GlyphIsDrawnFromItsRows) {
    // An 8 x 8 square ring and a glyph without a bitmap, shown at 1 point a dot.
    const CommandResult run = RunPostScript(std::string(kCheck) + AllSets() + R"PS(
0 0 1 1 DefineNewFont
[0 65 10 0 0 -8 8 8 0] AddImg
FF818181
818181FF
[0 32 4 0 0 0 0 0 0] AddImg

/F000000 /DDL000000 t3mF
ddl000000 /CharProcs get /p000065 known not {/p000065 bad} if
ddl000000 /Encoding get 65 get /p000065 ne {/encoding bad} if
/F000000 findfont 10 scalefont setfont
100 100 moveto (A A) show currentpoint pop dup 340 sub abs 0.01 gt {bad} {pop} ifelse
0 0 1 1 DefineNewFont /F000000 /DDL000000 t3mF %Font Delete
showpage
)PS",
                                            "bbox");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("bad"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
    int left = 0, bottom = 0, right = 0, top = 0;
    const size_t at = run.output.find("%%BoundingBox:");
    ASSERT_NE(at, std::string::npos) << run.output;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &left, &bottom,
                          &right, &top),
              4);
    // Two rings of 80 points, 140 points apart (advance 10 + space 4, times 10).
    EXPECT_NEAR(left, 100, 1);
    EXPECT_NEAR(right, 100 + 140 + 80, 2);
    EXPECT_NEAR(top - bottom, 80, 2);
}

} // namespace
