/*
 * Builds the PostScript procedure sets that Type 3, Type 1 and Type 42 font downloads rely on.
 * Each set is one text opened with `userdict begin` and closed with `end`, holding the shared
 * font-making procedures (ddlcopyfont, ddlmakefont, ddlname) followed by the set's own body. Only
 * the Type 3 set also carries StdWinLatin1Encoding, which its AddImgStd reads glyph names from.
 * Each public function builds its text once into a function-local static and hands out a view of
 * it, so the views remain valid for the rest of the program.
 */
#include "output/postscript/GPSFontProcSets.h"

#include <string>

// Glyph names indexed by character code. The `.notdef` entries sit at the codes WinLatin1ToWide
// answers 0 for (0 to 31, 127, 129, 141 to 144, 157, 158 and 160). StandardEncodingText turns this
// table into the StdWinLatin1Encoding array.
const char* const kStdWinLatin1Names[256] = {
    // 0 to 31
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    // 32 to 127
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon",
    "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
    "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft",
    "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f",
    "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y",
    "z", "braceleft", "bar", "braceright", "asciitilde", ".notdef",
    // 128 to 159
    "Euro", ".notdef", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger",
    "daggerdbl", "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", ".notdef", ".notdef",
    ".notdef", ".notdef", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet",
    "endash", "emdash", "tilde", "trademark", "scaron", "guilsinglright", "oe", ".notdef",
    ".notdef", "Ydieresis",
    // 160 to 191
    ".notdef", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered",
    "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph",
    "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter",
    "onehalf", "threequarters", "questiondown",
    // 192 to 255
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla", "Egrave",
    "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth",
    "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash",
    "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls", "agrave",
    "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla", "egrave", "eacute",
    "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis", "eth", "ntilde",
    "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide", "oslash", "ugrave",
    "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis"};

namespace {

// A shown font made from a built one: its copy without FID, the matrix applied, defined
// under the new name. Each set passes its own matrix.
constexpr char kMakeFont[] = R"PS(/ddlcopyfont {findfont dup length dict begin
 {1 index /FID ne {def} {pop pop} ifelse} forall currentdict end} bind def
/ddlmakefont {/ddlm exch def ddlcopyfont dup /FontMatrix get ddlm matrix concatmatrix
 1 index exch /FontMatrix exch put definefont pop} bind def
% A name of a prefix and numbers of three digits each: (DDL) [id sub] ddlname.
/insertnum {1000 add 4 string cvs 1 3 getinterval putinterval} bind def
/ddlname {/ddlnums exch def /ddlpre exch def
 ddlpre length ddlnums length 3 mul add string dup 0 ddlpre putinterval
 0 1 ddlnums length 1 sub {dup 3 mul ddlpre length add exch ddlnums exch get 2 index 3 1 roll
 insertnum} for cvn} bind def
)PS";

// The Type 3 bitmap set. T3initFont takes id, sub, width and size, popping size first, and builds
// a FontMatrix scaled by 1/width and -1/size, so y runs downward. DefineNewFont keeps the
// dictionary in userdict as ddl<id><sub> and defines the font as DDL<id><sub>; ddlname writes each
// number as three digits, so id 7 and sub 12 give DDL007012. T3DdlCh reads (width+7)/8 bytes per
// row times the height: width 10 and height 12 give 2*12 = 24 bytes. These come from the job, as
// hexadecimal while T3FastDL is 0 and as ASCII85 otherwise, in strings of at most 1000 bytes, so
// 2500 bytes arrive as 1000, 1000 and 500. The glyph procedure resets its row index before
// imagemask runs.
constexpr char kType3[] = R"PS(/T3FastDL 0 def
/fM [1 0 0 1 0 0] def /t3fM [1 0 0 1 0 0] def
/t3mF {t3fM ddlmakefont} bind def
/T3initFont {/t3size exch def /t3width exch def /t3sub exch def /t3id exch def
 10 dict begin /FontType 3 def
 /FontMatrix [1 t3width div 0 0 -1 t3size div 0 0] def /FontBBox [0 0 0 0] def
 /Encoding 256 array def 0 1 255 {Encoding exch /.notdef put} for
 /CharProcs 256 dict def CharProcs /.notdef {0 0 setcharwidth} put
 /BuildChar {exch begin Encoding exch get CharProcs exch 2 copy known not {pop /.notdef} if
  get exec end} bind def
 currentdict end} bind def
/PSNewDict {10 dict} bind def
/DefineNewFont {T3initFont dup (ddl) [t3id t3sub] ddlname exch userdict 3 1 roll put
 (DDL) [t3id t3sub] ddlname exch definefont pop} bind def
% [id code advx advy xoff yoff width height sub]: the glyph's procedure, its rows read from
% the job now, in strings of at most 1000 bytes.
/T3DdlCh {/t3g exch def
 t3g 6 get 7 add 8 idiv t3g 7 get mul /t3n exch def
 /t3rows [t3n 0 gt {0 1000 t3n 1 sub {t3n exch sub dup 1000 gt {pop 1000} if string
  T3FastDL 0 eq {currentfile exch readhexstring pop}
  {currentfile /ASCII85Decode filter exch readstring pop} ifelse} for} if] def
 /t3state [t3rows 0] def
 [t3g 2 get t3g 3 get t3g 4 get t3g 5 get t3g 6 get t3g 4 get add t3g 7 get t3g 5 get add 1 add
  /setcachedevice cvx
  t3n 0 gt {t3state 1 0 /put cvx
   t3g 6 get t3g 7 get true [1 0 0 1 t3g 4 get neg t3g 5 get neg]
   [t3state /ddlnextrow cvx] cvx /imagemask cvx} if] cvx} bind def
% The glyph's rows in turn: [rows index] -> the next string.
/ddlnextrow {dup 0 get 1 index 1 get get exch dup 1 get 1 add 1 exch put} bind def
/AddGlyph {/t3name exch def /t3proc exch def
 (ddl) [t3g 0 get t3g 8 get] ddlname load
  dup /CharProcs get t3name /t3proc load put /Encoding get t3g 1 get 255 and t3name put} bind def
/AddImg {dup T3DdlCh exch pop
 (p) [t3g 0 get t3g 1 get 255 and] ddlname AddGlyph} bind def
/AddImgStd {dup T3DdlCh exch pop
 StdWinLatin1Encoding t3g 1 get 255 and get AddGlyph} bind def
/T3DdlChStd {T3DdlCh} bind def
)PS";

// The Type 1 set. GInitEncoding names code c by the last two hexadecimal digits of c+256, so code
// 10 becomes 266, then "10A", then /G0A, matching the /Gxx CharStrings keys. DefineNewType1Font
// takes units, sub and id, with id on top. It ends in `currentfile eexec`, so the encrypted
// section must follow it directly in the job.
constexpr char kType1[] = R"PS(/GBufHex 2 string def /GBufGlyph 3 string def
/fM [1 0 0 -1 0 0] def /t1fM [1 0 0 -1 0 0] def
/t1mF {t1fM ddlmakefont} bind def
/GInitEncoding {1 exch {dup 256 add 16 4 string cvrs 1 2 getinterval
 GBufGlyph 0 (G) putinterval GBufGlyph exch 1 exch putinterval
 Encoding exch GBufGlyph cvn put} for} bind def
/T1InitFont {/t1id exch def /t1sub exch def /t1units exch def
 /t1newfontname (DDL) [t1id t1sub] ddlname def} bind def
/DefineNewType1Font {T1InitFont 11 dict begin /FontName t1newfontname def /PaintType 0 def
 /FontType 1 def /FontMatrix [1 t1units div 0 0 1 t1units div 0 0] def
 /Encoding 256 array def 0 255 GInitEncoding /FontBBox {0 0 0 0} def
 currentdict end currentfile eexec} bind def
)PS";

// The Type 42 set. Unlike Type 1, glyph names here are decimal (code 65 gives /G65). T42DCS maps
// .notdef and all 256 G names to glyph 0, and t42CSB copies them into CharStrings. t42EBC then
// puts T42NumChars more name and index pairs, which the job leaves on the stack after calling
// t42BBC. Type42DictBegin leaves /sfnts on the stack for the caller to pair with its strings.
constexpr char kType42[] = R"PS(/fM [1 0 0 -1 0 0] def /t42fM [1 0 0 -1 0 0] def
/initFont {exch 2 array astore (DDL) exch ddlname /t42newfontname exch def} bind def
/t42mF {t42fM ddlmakefont} bind def
/T42DCS 257 dict def T42DCS /.notdef 0 put
0 1 255 {3 string cvs dup length 1 add string dup 0 (G) putinterval dup 1 4 -1 roll
 putinterval cvn T42DCS exch 0 put} for
/Type42Encoding {/Encoding 256 array def 0 1 255 {dup 3 string cvs dup length 1 add string
 dup 0 (G) putinterval dup 1 4 -1 roll putinterval cvn Encoding 3 1 roll put} for} bind def
/Type42DictBegin {/PaintType 0 def /FontType 42 def /FontMatrix [1 0 0 1 0 0] def
 /FontBBox [0 0 0 0] def /sfnts} bind def
/t42CSB {/CharStrings 266 dict def T42DCS {CharStrings 3 1 roll put} forall} bind def
/t42BBC {/T42NumChars exch def} bind def
/t42EBC {T42NumChars {CharStrings 3 1 roll put} repeat} bind def
)PS";

// Writes the table as a PostScript array definition, eight names per line, each name written as a
// literal.
std::string StandardEncodingText() {
    std::string text = "/StdWinLatin1Encoding [";
    for (int i = 0; i < 256; ++i)
        text += std::string(i % 8 == 0 ? "\n/" : " /") + kStdWinLatin1Names[i];
    return text + "\n] def\n";
}

// kMakeFont comes before the body, so the procedures each set calls at run time are already
// defined once userdict holds the body.
std::string Set(const char* body, bool withEncoding) {
    return std::string("userdict begin\n") + kMakeFont +
           (withEncoding ? StandardEncodingText() : std::string()) + body + "end\n";
}

} // namespace

// Only this set includes the encoding, because AddImgStd looks glyph names up in it.
std::string_view Type3ProcSet() {
    static const std::string text = Set(kType3, true);
    return text;
}

std::string_view Type1ProcSet() {
    static const std::string text = Set(kType1, false);
    return text;
}

std::string_view Type42ProcSet() {
    static const std::string text = Set(kType42, false);
    return text;
}
