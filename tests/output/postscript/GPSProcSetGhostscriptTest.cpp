// The procedure sets as a PostScript interpreter runs them: a job's prolog written by the
// writer, followed by checks in PostScript that print what is wrong, run in Ghostscript.
#include "output/postscript/GPSWriter.h"
#include "output/raster/GRunLengthCompressionFilter.h"
#include "tests/output/postscript/PSWriterTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The shared command: -q silences the banner, -dSAFER restricts file access, -dBATCH exits after
// the job and -dNOPAUSE skips the wait between pages. Each test appends its own device and file.
const char kGhostscript[] = "gs -q -dSAFER -dBATCH -dNOPAUSE ";

// The prolog as a job carries it: both sets downloaded and begun.
void WriteProlog(GPSWriter& writer) {
    // Each write returns 0 on success. The standard set is begun before the Win35 set, and both
    // stay on the dictionary stack until the job pops them with end end.
    ASSERT_EQ(writer.WriteString("%!PS-Adobe-3.0\r\n%%BeginProlog\r\n"), 0u);
    ASSERT_EQ(writer.BeginProcSet(GPSWriter::kProcSetStandard), 0u);
    ASSERT_EQ(writer.BeginProcSet(GPSWriter::kProcSetWin35), 0u);
    ASSERT_EQ(writer.WriteString("%%EndProlog\r\n"), 0u);
}

// Builds a PostScript array of literal names, e.g. {"a", "b"} gives "[ /a /b ]".
std::string NameArray(const std::vector<const char*>& names) {
    std::string text = "[";
    for (const char* name : names)
        text += std::string(" /") + name;
    return text + " ]";
}

TEST(GPSProcSetGhostscriptTest, EveryNameIsKnownAndTheInitialStateIsAsListed) {
    PSWriterFixture f;
    WriteProlog(f.writer);
    // Every name the standard set must define, looked up with known in the Tarn_Standard_Proc
    // dictionary.
    const std::vector<const char*> standard = {"TYPE",
                                               "TYPE_NULL",
                                               "TYPE_COLOR_GRAY",
                                               "TYPE_COLOR_RGB",
                                               "TYPE_PATTERN",
                                               "COLOR_GRAY_O",
                                               "COLOR_R_O",
                                               "COLOR_G_O",
                                               "COLOR_B_O",
                                               "PATTERN_ID",
                                               "BRUSH_TYPE",
                                               "BRUSH_GRAY",
                                               "BRUSH_R",
                                               "BRUSH_G",
                                               "BRUSH_B",
                                               "BRUSH_PAT",
                                               "PEN_TYPE",
                                               "PEN_GRAY",
                                               "PEN_R",
                                               "PEN_G",
                                               "PEN_B",
                                               "PEN_PAT",
                                               "xlattr",
                                               "bd",
                                               "bboxvc",
                                               "bboxhc",
                                               "bboxvr",
                                               "bboxhr",
                                               "elrx",
                                               "elry",
                                               "angfrvec",
                                               "arcparams",
                                               "EllipticPath",
                                               "tokread",
                                               "setrgbgray",
                                               "pssetfill",
                                               "psisfill",
                                               "R3",
                                               "roplist",
                                               "checkropmask",
                                               "doimage",
                                               "dopattern",
                                               "a",
                                               "b",
                                               "c",
                                               "d",
                                               "e",
                                               "g",
                                               "h",
                                               "i",
                                               "j",
                                               "k",
                                               "l",
                                               "m",
                                               "A",
                                               "AA",
                                               "AB",
                                               "B",
                                               "BP",
                                               "BZ",
                                               "C",
                                               "CB",
                                               "D",
                                               "E",
                                               "F",
                                               "G",
                                               "H",
                                               "I",
                                               "J",
                                               "K",
                                               "L",
                                               "M",
                                               "N",
                                               "O",
                                               "P",
                                               "PW",
                                               "Q",
                                               "S",
                                               "T",
                                               "U",
                                               "V",
                                               "W",
                                               "Y",
                                               "Z",
                                               "AC",
                                               "AD",
                                               "AE",
                                               "AF",
                                               "AG",
                                               "AH",
                                               "AI",
                                               "AJ",
                                               "AK",
                                               "AL",
                                               "AM",
                                               "AN",
                                               "AO",
                                               "AP",
                                               "AQ",
                                               "AR",
                                               "AS",
                                               "DrawChars",
                                               "sB",
                                               "xsB",
                                               "ysB",
                                               "xysB",
                                               "ssB",
                                               "XYS",
                                               "XS",
                                               "YS",
                                               "SH",
                                               "SF",
                                               "DF",
                                               "splitstr",
                                               "dict2readwrite",
                                               "mappings",
                                               "restore",
                                               "MOVE"};
    // The Win35 set's names, looked up in MS_Win35_Proc; bd appears in both lists.
    const std::vector<const char*> win35 = {
        "bd",   "in",       "ed",  "ld",    "tr",      "gs",   "gr",  "rmt",     "rlt", "rct",
        "st",   "n",        "sm",  "cm",    "cp",      "ARC",  "lj",  "lc",      "ml",  "sl",
        "TR",   "scignore", "sc",  "FC",    "fC",      "HC",   "hC",  "PC",      "pC",  "sM",
        "PenW", "iPen",     "mxF", "mxE",   "mxUE",    "mxUF", "fBE", "iDevRes", "fPP", "SS",
        "RS",   "EJ",       "#C",  "FEbuf", "FEglyph", "FE",   "SM",  "SJ"};
    // missing prints a MISSING line when its dictionary lacks a name. expect fetches a key from
    // Tarn_Standard_Proc and prints BAD with the key when the value differs, so /rop 204 expect
    // fails unless rop is 204. The later lines drive the operators themselves and print BAD with a
    // reason. Only the last line prints DONE, so any complaint, or an error that stops the job,
    // changes the output. After the two end calls three dictionaries must remain, so the prolog
    // must have pushed exactly two.
    std::string job =
        "/missing { exch 1 index exch known not { (MISSING ) print =string cvs print (\\n) print }"
        " { pop } ifelse } bind def\n" +
        NameArray(standard) + " { Tarn_Standard_Proc missing } forall\n" + NameArray(win35) +
        " { MS_Win35_Proc missing } forall\n"
        // The initial state.
        "/bad { (BAD ) print = } def\n"
        "/expect { exch dup Tarn_Standard_Proc exch get 3 -1 roll ne { bad } { pop } ifelse } def\n"
        "/fmode 1 expect /cmode 1 expect /rop 204 expect /MOVE 1 expect /bpc 8 expect\n"
        "/adir 1 expect /transp 0 expect /tpat 0 expect /creg 0 expect /cmap 0 expect\n"
        "/bx 0 expect /by 0 expect /bx2 0 expect /by2 0 expect /ew 0 expect /eh 0 expect\n"
        "/cnt 0 expect /srcw 0 expect /srch 0 expect /dw 0 expect /dh 0 expect\n"
        "/linewidth 0 expect /imgcs /DeviceGray expect\n"
        "Tarn_Standard_Proc /dasharray get length 0 ne { (dasharray) bad } if\n"
        "xlattr length 64 ne { (xlattr length) bad } if\n"
        "xlattr { 0 ne { (xlattr entry) bad } if } forall\n"
        "mappings length 6 lt { (mappings) bad } if\n"
        // The device's own default matrix: a landscape page device is drawn landscape.
        "Tarn_Standard_Proc /initmatrix known { (initmatrix) bad } if\n"
        "mappings 5 [] put\n"
        // Grey for equal components, colour otherwise.
        "0.5 0.5 0.5 setrgbgray currentcolorspace 0 get /DeviceGray ne { (grey) bad } if\n"
        "currentgray 0.5 sub abs 0.001 gt { (grey level) bad } if\n"
        "0.5 0.5 0.4 setrgbgray currentcolorspace 0 get /DeviceRGB ne { (rgb) bad } if\n"
        // The mask raster operations and their decode arrays.
        "[34 136 186 226] { roplist exch get aload pop 0 eq exch 1 eq and not "
        "{ (roplist) bad } if } forall\n"
        "roplist 184 get aload pop 1 eq exch 0 eq and not { (roplist 184) bad } if\n"
        "roplist 204 known { (roplist 204) bad } if\n"
        "1 i 184 R3 checkropmask { aload pop 1 eq exch 0 eq and not { (mask 184) bad } if }"
        " { (mask) bad } ifelse\n"
        "8 i checkropmask { (mask at 8 bits) bad } if 204 R3\n"
        // The token reader takes the next token of the job.
        "tokread 42 42 ne { (tokread) bad } if\n"
        "tokread (text) (text) ne { (tokread string) bad } if\n"
        // The drawing vocabulary runs: a brush and a pen, then every shape.
        "1 AK 128 F 0 0 255 L 2 V O 10 10 Q 3 c M 20 20 30 10 10 30 N P\n"
        "O 1 a 10 10 50 10 0 0 100 50 b A P O 10 10 50 10 0 0 100 50 b C P\n"
        "O 10 10 50 10 0 0 100 50 b AA P O 0 0 100 50 b D P\n"
        "O 0 0 100 50 b 10 10 d AB P O 0 0 100 50 b 0 0 d AB P\n"
        "O 10 20 5 5 B O 10 20 5 5 BP 1 2 3 4 BP PW\n"
        "O 0 0 Q 3 c BZ 10 0 20 10 30 30 P\n"
        "S\n5 7 2 0 3 4 6\n"
        "0 U 1 e O 0 0 100 100 BP AG Y 100 100 0 0 CB Y 1 T 0 AH 1 AI 4 AJ [4 2] W\n"
        "2 3 AC 90 AD 5 5 AE AF 170 R3 O 0 0 Q 10 10 Q P 204 R3 1 Z 0 Z E I\n"
        // Fonts: a resident font re-encoded through its vector and selected.
        "[12 0 0 12 0 0] 0 (Courier005) DF currentfont /FontName get /Courier005 ne"
        " { (DF) bad } if\n"
        "[12 0 0 12 0 0] 0 (Courier005) DF\n"
        "/Courier [10 0 0 10 0 0] 0 SF 0 0 moveto (Hi) 0 SH (Hi) [5 5] 1 XS (Hi) [5 5] 0 YS\n"
        "(Hi) [5 0 5 0] 0 XYS\n"
        "(Times005) splitstr 5 ne { (splitstr) bad } if (Times) ne { (splitstr name) bad } if\n"
        "FontDirectory /Courier005 known not { (DF defines) bad } if\n"
        // Pass-through wrappers find the standard set by its name.
        "end end\n"
        "Tarn_Standard_Proc begin MOVE 1 ne { (wrapper) bad } if end\n"
        "countdictstack 3 ne { (dictionary stack) bad } if\n"
        "(DONE) =\n";
    // The job follows the prolog in the same output, so it runs with both sets begun.
    ASSERT_EQ(f.writer.WriteString(job.c_str()), 0u);
    TempDir dir;
    // f.Out() holds everything the writer produced, prolog and job together.
    WriteFile(dir.file("job.ps"), f.Out());
    const CommandResult result =
        RunCommand(std::string(kGhostscript) + "-sDEVICE=nullpage " + dir.file("job.ps"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The output must match exactly, so a MISSING or BAD line or an error message fails the test
    // even when the exit code is 0.
    EXPECT_EQ(result.output, "DONE\n");
}

// A row in runs, as the raster stages' run-length compressor writes it.
std::string RunLength(const std::string& row) {
    // The buffer is sized by EncodedBound for the row. Encode returns the count actually written,
    // which trims the string to the encoded length.
    std::vector<BYTE> out(GRunLengthCompressionFilter::EncodedBound(DWORD(row.size()), 0));
    const DWORD n = GRunLengthCompressionFilter::Encode(reinterpret_cast<const BYTE*>(row.data()),
                                                        DWORD(row.size()), out.data());
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

// Reads 8-bit grey PNG files and prints each page's pixels as one line of hex.
const char kPngReader[] = R"PY(import struct, sys, zlib
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    pos, idat = 8, b''
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            width, height = struct.unpack('>II', body[:8])
        if kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    prev, rows, at = bytes(width), [], 0
    for y in range(height):
        f, line = raw[at], bytearray(raw[at + 1:at + 1 + width])
        at += 1 + width
        for x in range(width):
            a = line[x - 1] if x else 0
            b = prev[x]
            c = prev[x - 1] if x else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = bytes(line)
    print(''.join(r.hex() for r in rows))
)PY";

// A 4 x 4 grey image drawn at twice its size through a band header and "l", its data a block
// the writer made, in each encoding with and without run-length rows; the rendering gives
// back every pixel. A pattern read band by band fills a rectangle with its tiles.
TEST(GPSProcSetGhostscriptTest, TheDataReaderReadsTheWritersBlocksToTheSameBytes) {
    // Rows holding a zero byte are built with an explicit length of 4, since a plain literal would
    // end at its first zero.
    const std::string rows[4] = {std::string("\x00\x40\x80\xFF", 4), "\xFF\xFF\xFF\xFF",
                                 "\x20\x20\x90\x90", std::string("\xC0\x00\xC0\x00", 4)};
    PSWriterFixture f;
    WriteProlog(f.writer);
    struct Page {
        // Chooses the writer's ASCII85 data encoding for this page.
        bool ascii85;
        // Chooses whether each row is run-length compressed before it is written.
        bool runLength;
    };
    // All four combinations, in the order that becomes pages 1 to 4 of the rendering.
    const Page pages[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Page& page : pages) {
        GPSWriter& w = f.writer;
        // Set before the page's data, so that BeginData and PutData use this page's encoding.
        w.SetAscii85(page.ascii85);
        // Moves the origin to the top and flips y, so that image row 0 lands in the first pixel
        // row, the one the PNG reader prints first.
        w.WriteString("gsave 0 8 translate 1 -1 scale\r\n");
        w.PutIntOp(0, GPSWriter::Op("AK"));
        w.PutIntIntOp(0, 0, GPSWriter::Op("Q"));
        w.PutIntOp(0, GPSWriter::Op("h"));
        w.PutIntOp(8, GPSWriter::Op("i"));
        // Going by the values, 4 and 4 are the image's size in pixels and 8 8 is its drawn size,
        // twice as large each way.
        w.PutIntOp(4, GPSWriter::Op("j"));
        w.PutIntOp(4, GPSWriter::Op("k"));
        w.PutIntIntOp(8, 8, GPSWriter::Op("g"));
        w.PutOperator(GPSWriter::Op("AP"));
        // The third value flags run-length rows, and the fourth is 2 for ASCII85 and 1 otherwise,
        // matching this page's writer setting.
        w.PutFourIntsOp(0, 4, page.runLength ? 1 : 0, page.ascii85 ? 2 : 1, GPSWriter::Op("AQ"));
        w.PutIntOp(0, GPSWriter::Op("l"));
        w.BeginData(0, 1);
        for (const std::string& row : rows) {
            // With run-length rows, each row goes in its compressed form, whose length differs
            // from the four raw bytes.
            const std::string bytes = page.runLength ? RunLength(row) : row;
            // Rows cut across calls, so that the encoder carries its state.
            w.PutData(bytes.data(), 1);
            w.PutData(bytes.data() + 1, bytes.size() - 1);
        }
        w.EndData(1, 1);
        w.PutOperator(GPSWriter::Op("AR"));
        // grestore undoes the flip, and showpage ends the page, so each pass becomes its own PNG
        // file.
        w.WriteString("grestore showpage\r\n");
    }
    // A last page filled with a pattern brush of 2 x 2 pixels in two bands, each pixel two
    // device units a side.
    const std::string tile[2] = {std::string("\x00\xFF", 2), std::string("\xFF\x00", 2)};
    {
        GPSWriter& w = f.writer;
        // The pattern bands go without ASCII85, matching the fourth value 1 in each band header.
        w.SetAscii85(false);
        w.WriteString("gsave 0 8 translate 1 -1 scale\r\n");
        w.PutIntOp(0, GPSWriter::Op("AK"));
        w.PutIntOp(0, GPSWriter::Op("h"));
        w.PutIntOp(8, GPSWriter::Op("i"));
        w.PutIntOp(0, GPSWriter::Op("m"));
        // A 2 x 2 tile drawn at 4 x 4, so each tile pixel covers two device units a side.
        w.PutIntOp(2, GPSWriter::Op("j"));
        w.PutIntOp(2, GPSWriter::Op("k"));
        w.PutIntIntOp(4, 4, GPSWriter::Op("g"));
        // AM, the per-band AN headers and AO bracket the pattern, and each band carries one row of
        // two pixels.
        w.PutOperator(GPSWriter::Op("AM"));
        for (int band = 0; band < 2; ++band) {
            // The first value is the band's index, 0 then 1. The third is 0 because the tile rows
            // are not compressed.
            w.PutFourIntsOp(band, 1, 0, 1, GPSWriter::Op("AN"));
            w.PutIntOp(2, GPSWriter::Op("l"));
            w.BeginData(0, 1);
            // The length is given explicitly because tile rows hold zero bytes.
            w.PutData(tile[band].data(), 2);
            w.EndData(1, 1);
        }
        w.PutOperator(GPSWriter::Op("AO"));
        w.PutOperator(GPSWriter::Op("G"));
        w.PutOperator(GPSWriter::Op("O"));
        // The 8 and 8 match the page size, and the expected pixels below assume the fill covers
        // all 64 of them.
        w.PutFourIntsOp(8, 8, 0, 0, GPSWriter::Op("B"));
        w.WriteString("grestore showpage\r\n");
    }
    TempDir dir;
    WriteFile(dir.file("job.ps"), f.Out());
    WriteFile(dir.file("png.py"), kPngReader);
    // pnggray at 72 dpi on an 8 x 8 pixel page makes one unit of default user space one pixel, and
    // page%d numbers the files from page1.png.
    const CommandResult render =
        RunCommand(std::string(kGhostscript) + "-sDEVICE=pnggray -r72 -g8x8 -sOutputFile=" +
                   dir.file("page%d.png") + " " + dir.file("job.ps"));
    ASSERT_EQ(render.exitCode, 0) << render.output;
    // Any PostScript error text would show up here, so the output must be empty.
    EXPECT_EQ(render.output, "");
    // The reader gets all five pages in order and prints one line of hex per page.
    const CommandResult pixels =
        RunCommand("python3 " + dir.file("png.py") + " " + dir.file("page1.png") + " " +
                   dir.file("page2.png") + " " + dir.file("page3.png") + " " +
                   dir.file("page4.png") + " " + dir.file("page5.png"));
    // A reader failure, such as a page file that was never written, stops the test here.
    ASSERT_EQ(pixels.exitCode, 0) << pixels.output;
    std::string expected;
    // Lower-case digits, as Python's bytes.hex writes them.
    static const char digits[] = "0123456789abcdef";
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Each source pixel covers 2 x 2 device pixels, so (x, y) takes rows[y / 2][x / 2].
            // For example, x = 5, y = 2 gives rows[1][2], 0xFF, written ff.
            const uint8_t v = static_cast<uint8_t>(rows[y / 2][size_t(x / 2)]);
            expected += digits[v >> 4];
            expected += digits[v & 15];
        }
    }
    std::string patterned;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            patterned += tile[(y / 2) % 2][size_t((x / 2) % 2)] ? "ff" : "00";
    }
    // The four encoding pages must render identical pixels, and the pattern page comes fifth, each
    // page on a line of its own.
    EXPECT_EQ(pixels.output, expected + "\n" + expected + "\n" + expected + "\n" + expected + "\n" +
                                 patterned + "\n");
}

} // namespace
