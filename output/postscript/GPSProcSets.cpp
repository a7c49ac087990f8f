/*
 * Holds the text of the two procedure sets as raw PostScript constants, and a three-record table
 * that GetPSProcSet reads from. Each record carries the resource name, version and revision for
 * the %%BeginResource line, the text, and the text's length. The writer puts "/name " in front of
 * a text. That prefix lets the standard set's closing "end def", and the compatibility set's
 * opening "94 dict def", bind the name to a new dictionary. The standard set keeps the brush and
 * pen in the 64-slot xlattr array. Its redefined restore unpacks that array under the save object
 * and packs it again afterwards, so the values survive an image's save and restore.
 */
#include "output/postscript/GPSProcSets.h"

namespace {

// The standard set. The resource framing puts "/Tarn_Standard_Proc " before it, so that the
// closing "end def" binds the name to the set's dictionary.
//
// Device coordinates: the page set-up makes y grow downwards, so the box's top is its
// smaller y. Shapes that take many points read them from the job itself (tokread) after
// their procedure name. Image and pattern bands arrive after "l" as the writer's data
// blocks: the reader skips the "<" or "<~" the writer opens a block with before it attaches
// the hex or ASCII85 decoder, and drains the decoder afterwards so that the block's end
// marker is consumed with it.
//
// The set leaves initmatrix to the device: the page's coordinate set-up starts from the page
// device as it stands, a landscape one too, and turns the page itself only where the driver
// turns it (the rotation flag). A landscape default turned back to portrait under the set-up
// would put the page across the sheet and half off it.
constexpr char kStandardText[] = R"PS(200 dict dup begin
/bd {bind def} bind def
% The current brush and pen survive the end of an image's save.
/restore {xlattr aload pop 65 -1 roll systemdict /restore get exec xlattr astore pop} bd
% The brush and the pen: type at the base, colour components and pattern after it.
/TYPE 0 def /TYPE_NULL 0 def /TYPE_COLOR_GRAY 1 def /TYPE_COLOR_RGB 2 def
/TYPE_PATTERN 3 def
/COLOR_GRAY_O 1 def /COLOR_R_O 2 def /COLOR_G_O 3 def /COLOR_B_O 4 def /PATTERN_ID 5 def
/BRUSH_TYPE 10 def /BRUSH_GRAY 11 def /BRUSH_R 12 def /BRUSH_G 13 def /BRUSH_B 14 def
/BRUSH_PAT 15 def
/PEN_TYPE 20 def /PEN_GRAY 21 def /PEN_R 22 def /PEN_G 23 def /PEN_B 24 def /PEN_PAT 25 def
/xlattr 64 array def
% Utilities.
/tokread {currentfile token not {stop} if} bd
/bboxhc {bx bx2 add 2 div} bd
/bboxvc {by by2 add 2 div} bd
/bboxhr {bx2 bx sub 2 div} bd
/bboxvr {by2 by sub 2 div} bd
/elrx {ew 2 div} bd
/elry {eh 2 div} bd
/nz {dup 0 eq {pop .001} if} bd
/angfrvec {2 copy 0 eq exch 0 eq and {pop pop 0} {exch atan} ifelse} bd
/ptang {bboxvc sub bboxvr nz div exch bboxhc sub bboxhr nz div exch angfrvec} bd
/arcparams {ptang 3 1 roll ptang exch} bd
/EllipticPath {matrix currentmatrix 3 1 roll
 bboxhc bboxvc translate bboxhr nz bboxvr nz scale
 0 0 1 5 -2 roll adir 0 ne {arc} {arcn} ifelse setmatrix} bd
/rrc {matrix currentmatrix 5 1 roll 4 2 roll translate elrx nz elry nz scale
 0 0 1 5 -2 roll arc setmatrix} bd
% Paint.
/setrgbgray {3 copy 2 index eq 3 1 roll eq and {pop pop setgray} {setrgbcolor} ifelse} bd
/xa {xlattr exch get} bd
/pssetfill {dup TYPE add xa
 dup TYPE_COLOR_GRAY eq {pop COLOR_GRAY_O add xa setgray} {
 dup TYPE_COLOR_RGB eq {pop dup COLOR_R_O add xa exch dup COLOR_G_O add xa exch
  COLOR_B_O add xa setrgbgray} {
 TYPE_PATTERN eq {PATTERN_ID add xa dup type /dicttype eq
  {/Pattern setcolorspace setcolor} {pop} ifelse} {pop} ifelse} ifelse} ifelse} bd
/psisfill {dup TYPE add xa TYPE_NULL ne {pssetfill true} {pop false} ifelse} bd
/xp {xlattr 3 1 roll put} bd
/rgb3 {/sb exch def 255 div sb 2 add exch xp 255 div sb 1 add exch xp 255 div sb exch xp} bd
/E {BRUSH_TYPE TYPE_NULL xp} bd
/F {255 div BRUSH_GRAY exch xp BRUSH_TYPE TYPE_COLOR_GRAY xp} bd
/G {BRUSH_PAT exch xp BRUSH_TYPE TYPE_PATTERN xp} bd
/H {BRUSH_R rgb3 BRUSH_TYPE TYPE_COLOR_RGB xp} bd
/I {PEN_TYPE TYPE_NULL xp} bd
/J {255 div PEN_GRAY exch xp PEN_TYPE TYPE_COLOR_GRAY xp} bd
/K {dup type /integertype eq {pop} if PEN_PAT exch xp PEN_TYPE TYPE_PATTERN xp} bd
/L {PEN_R rgb3 PEN_TYPE TYPE_COLOR_RGB xp} bd
% Raster operations.
/R3 {/rop exch def} bd
/roplist 5 dict dup begin 34 [1 0] def 136 [1 0] def 186 [1 0] def 226 [1 0] def
 184 [0 1] def end def
/checkropmask {bpc 1 eq roplist rop known and {roplist rop get true} {false} ifelse} bd
/Z {/transp exch def} bd
% Paths and shapes.
/O {newpath /MOVE 1 def} bd
/N {closepath /MOVE 1 def} bd
/Q {MOVE 0 ne {moveto} {{currentpoint} stopped {moveto} {pop pop lineto} ifelse} ifelse
 /MOVE 0 def} bd
/c {/cnt exch def} bd
/M {cnt {tokread tokread Q} repeat} bd
/BZ {cnt 3 idiv {6 {tokread} repeat curveto} repeat} bd
/a {/adir exch def} bd
/b {/by2 exch def /bx2 exch def /by exch def /bx exch def} bd
/d {/eh exch def /ew exch def} bd
/A {arcparams EllipticPath} bd
/C {arcparams EllipticPath closepath} bd
/AA {arcparams bboxhc bboxvc moveto EllipticPath closepath} bd
/D {bboxhc bboxhr add bboxvc moveto 0 360 EllipticPath closepath} bd
/AB {ew 0 eq eh 0 eq or {bx2 bx sub by2 by sub bx by BP} {
 bx elrx add by moveto
 bx2 elrx sub by elry add 270 360 rrc
 bx2 elrx sub by2 elry sub 0 90 rrc
 bx elrx add by2 elry sub 90 180 rrc
 bx elrx add by elry add 180 270 rrc closepath} ifelse} bd
/BP {/ry exch def /rx exch def /rh exch def /rw exch def
 rx ry moveto rw 0 rlineto 0 rh rlineto rw neg 0 rlineto closepath} bd
/P {rop 170 eq {newpath} {
 BRUSH_TYPE psisfill {gsave fmode 1 eq {eofill} {fill} ifelse grestore} if
 PEN_TYPE psisfill {stroke} if newpath} ifelse /MOVE 1 def} bd
/B {BP P} bd
/PW {gsave BRUSH_TYPE pssetfill fmode 1 eq {eofill} {fill} ifelse grestore
 PEN_TYPE pssetfill stroke /MOVE 1 def} bd
/S {BRUSH_TYPE psisfill /spaint exch def tokread /sx exch def tokread /sy exch def tokread
 {tokread sx add /sx exch def tokread /slen exch def
  spaint slen 0 gt and {sx sy slen 1 rectfill} if sx slen add /sx exch def} repeat} bd
% Graphic state.
/T {/fmode exch def} bd
/U {/cmode exch def} bd
/e {/creg exch def} bd
/Y {initclip} bd
/AG {cmode 0 eq {eoclip} {clip} ifelse newpath /MOVE 1 def} bd
/CB {initclip newpath BP AG} bd
/V {setlinewidth} bd
/W {0 setdash} bd
/AH {setlinecap} bd
/AI {setlinejoin} bd
/AJ {dup 1 lt {pop 1} if setmiterlimit} bd
/AC {scale} bd
/AD {rotate} bd
/AE {translate} bd
/AF {initmatrix} bd
/AS {showpage} bd
% Images and patterns.
/h {/cmap exch def} bd
/i {/bpc exch def} bd
/j {/srcw exch def} bd
/k {/srch exch def} bd
/g {/dh exch def /dw exch def} bd
/m {/tpat exch def} bd
/AK {0 eq {/DeviceGray} {/DeviceRGB} ifelse /imgcs exch def} bd
/AL {/pal exch def pop 0 eq {/DeviceGray 1} {/DeviceRGB 3} ifelse
 pal length exch idiv 1 sub /imgcs 3 1 roll [/Indexed 4 2 roll pal] def} bd
/AQ {/decoder exch def /comp exch def /bandh exch def /firstl exch def} bd
/AN {AQ} bd
/AP {/pp_save save def /dataproc {doimage} def} bd
/AM {/dataproc {dopattern} def /patstr null def} bd
% The restore brings back the path of the save, the image's current point: a new path, so
% that the next point is a move and no line joins two images.
/AR {pp_save restore newpath /MOVE 1 def} bd
/AO {} bd
/l {dataproc} bd
/ncomp {imgcs type /arraytype eq {1} {imgcs /DeviceRGB eq {3} {1} ifelse} ifelse} bd
/imgdecode {imgcs type /arraytype eq {[0 1 bpc bitshift 1 sub]}
 {imgcs /DeviceRGB eq {[0 1 0 1 0 1]} {[0 1]} ifelse} ifelse} bd
/skiplt {{currentfile read not {exit} if 60 eq {exit} if} loop} bd
/datasrc {decoder 1 eq {skiplt currentfile /ASCIIHexDecode filter} {
 decoder 2 eq {skiplt currentfile read pop pop currentfile /ASCII85Decode filter}
 {currentfile} ifelse} ifelse
 comp 1 eq {/RunLengthDecode filter} if
 comp 2 eq {/DCTDecode filter} if} bd
% Under the binary protocol an unencoded block ends with one byte, 128, which run-length
% data read as its end of data.
/drain {decoder 0 ne comp 0 ne or {{dup 256 string readstring exch pop not {exit} if} loop}
 {currentfile read pop pop} ifelse pop} bd
/banddict {<< /ImageType 1 /Width srcw /Height bandh /BitsPerComponent bpc
 /ImageMatrix [srcw 0 0 srch 0 firstl neg] /DataSource src >>} bd
/doimage {pop /src datasrc def currentpoint gsave translate dw dh scale
 checkropmask {banddict dup /Decode 4 -1 roll put BRUSH_TYPE pssetfill imagemask}
 {imgcs setcolorspace banddict dup /Decode imgdecode put image} ifelse
 grestore src drain} bd
/prow {srcw bpc mul ncomp mul 7 add 8 idiv} bd
/dopattern {pop patstr null eq {/patstr prow srch mul string def} if
 /src datasrc def
 src patstr firstl prow mul bandh prow mul getinterval readstring pop pop src drain
 firstl bandh add srch ge {makepat} if} bd
/makepat {<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 dw dh] /XStep dw
 /YStep dh /CS imgcs /W dw /H dh /Bg bpc 1 eq tpat 0 eq and /Mask bpc 1 eq tpat 0 ne and
 /Img << /ImageType 1 /Width srcw /Height srch /BitsPerComponent bpc /Decode imgdecode
  /ImageMatrix [srcw dw div 0 0 srch dh div 0 0] /DataSource patstr >>
 /PaintProc {begin Bg {1 setgray 0 0 W H rectfill} if
  Mask {0 setgray Img imagemask} {CS setcolorspace Img image} ifelse end} >>
 matrix makepattern} bd
% Text.
/boldrun {/bo exch def /bp exch def currentpoint /ty exch def /tx exch def
 bo 0 le {bp} {0 1 bo {tx add ty moveto bp} for} ifelse} bd
/DrawChars {{/ch exch def currentpoint /cy exch def /cx exch def
 ( ) dup 0 ch put dup newpath cx cy moveto false charpath
 gsave BRUSH_TYPE pssetfill fill grestore
 stringwidth pop cx add cy newpath moveto} forall} bd
/patbrush {transp 0 ne BRUSH_TYPE TYPE add xa TYPE_PATTERN eq and} bd
/sB {/bo2 exch def /s1 exch def {patbrush {s1 DrawChars} {s1 show} ifelse} bo2 boldrun} bd
/ssB {/bo2 exch def /s1 exch def {s1 DrawChars} bo2 boldrun} bd
/xsB {/bo2 exch def /a1 exch def /s1 exch def {s1 a1 xshow} bo2 boldrun} bd
/ysB {/bo2 exch def /a1 exch def /s1 exch def {s1 a1 yshow} bo2 boldrun} bd
/xysB {/bo2 exch def /a1 exch def /s1 exch def {s1 a1 xyshow} bo2 boldrun} bd
/SH {1 index length 0 eq {pop pop} {patbrush {ssB} {sB} ifelse} ifelse} bd
/XS {xsB} bd
/YS {ysB} bd
/XYS {xysB} bd
% Fonts: a resident font's name carries the number of its encoding vector in its last three
% digits.
/mappings 6 array def
/splitstr {dup length 3 sub 2 copy 3 getinterval cvi 3 1 roll 0 exch getinterval exch} bd
/dict2readwrite {dup length 1 add dict exch
 {1 index /FID ne {2 index 3 1 roll put} {pop pop} ifelse} forall} bd
/SF {exch 3 -1 roll findfont exch 1 index /FontType get 3 eq {makefont exch pop}
 {3 -1 roll matrix rotate matrix concatmatrix makefont} ifelse setfont} bd
/DF {dup type /stringtype eq {dup cvn dup FontDirectory exch known {exch pop} {
 exch splitstr mappings exch get /enc exch def cvn findfont dict2readwrite
 enc type /arraytype eq {enc length 0 gt {dup /Encoding enc put} if} if
 dup /FontName 3 index put 1 index exch definefont pop} ifelse} if 3 1 roll SF} bd
% The initial state.
/bx 0 def /by 0 def /bx2 0 def /by2 0 def /ew 0 def /eh 0 def /cnt 0 def
/bpc 8 def /srcw 0 def /srch 0 def /dw 0 def /dh 0 def
/fmode 1 def /cmode 1 def /imgcs /DeviceGray def /dasharray [] def /linewidth 0 def
/creg 0 def /cmap 0 def /adir 1 def /transp 0 def /tpat 0 def /rop 204 def /MOVE 1 def
/pp_save null def /firstl 0 def /bandh 0 def /comp 0 def /decoder 0 def /patstr null def /dataproc {pop} def
0 1 63 {xlattr exch 0 put} for
end def
)PS";

// The compatibility set. The framing puts "/MS_Win35_Proc " before it; the set ends its own
// dictionary, which BeginProcSet puts on the dictionary stack.
constexpr char kWin35Text[] = R"PS(94 dict def MS_Win35_Proc begin
/bd {bind def} bind def
/in {72 mul} bd
/ed {exch def} bd
/ld {load def} bd
/tr /translate ld /gs /gsave ld /gr /grestore ld
/rmt /rmoveto ld /rlt /rlineto ld /rct /rcurveto ld /st /stroke ld /n /newpath ld
/sm /setmatrix ld /cm /currentmatrix ld /cp /closepath ld /ARC /arcn ld
/lj /setlinejoin ld /lc /setlinecap ld /ml /setmiterlimit ld /sl /setlinewidth ld
/TR {65536 div} bd
/scignore false def
/sc {scignore {pop pop pop} {255 div 3 1 roll 255 div 3 1 roll 255 div 3 1 roll
 3 copy 2 index eq 3 1 roll eq and {pop pop setgray} {setrgbcolor} ifelse} ifelse} bd
/fColor [0 0 0] def /hColor [0 0 0] def /pColor [0 0 0] def
/FC {[4 1 roll] /fColor ed} bd /fC {fColor aload pop sc} bd
/HC {[4 1 roll] /hColor ed} bd /hC {hColor aload pop sc} bd
/PC {[4 1 roll] /pColor ed} bd /pC {pColor aload pop sc} bd
/mxF matrix def /mxE matrix def /mxUE matrix def /mxUF matrix def
/sM {mxE currentmatrix pop} bd
/PenW 1 def /iPen 0 def /fBE false def /iDevRes 300 def /fPP false def
/SS {fPP {save} {gsave} ifelse} bd
/RS {fPP {restore} {grestore} ifelse} bd
/EJ {gsave showpage grestore} bd
/#C {userdict /#copies 3 -1 roll put} bd
/FEbuf 2 string def /FEglyph (G00) def
/FE {1 exch {FEglyph 1 (00) putinterval dup 16 FEbuf cvrs dup length 1 eq
 {FEglyph 2 3 -1 roll putinterval} {FEglyph 1 3 -1 roll putinterval} ifelse
 1 index exch FEglyph cvn put} for pop} bd
/SM {/iDevRes ed /smO ed /smH ed /smW ed /smT ed /smL ed
 initmatrix 72 iDevRes div dup scale
 smO 0 ne {smO rotate smO 90 eq {0 smW neg translate}
  {smO 270 eq {smH neg 0 translate} {smW neg smH neg translate} ifelse} ifelse} if
 smL smH smT sub translate 1 -1 scale sM} bd
/SJ {0 32 4 -1 roll widthshow} bd
end
)PS";

// Index 0 is the standard set and index 1 the compatibility set; the empty third record is what
// every index from 2 upwards resolves to. Each length is sizeof minus one, so the literal's
// terminating NUL is never written into the job. The "0" and "1" revisions, with the versions, go
// only into the %%BeginResource comment; the PostScript itself never reads them.
const GPSProcSet kProcSets[] = {
    {"Tarn_Standard_Proc", "1.0", "0", kStandardText, sizeof kStandardText - 1},
    {"MS_Win35_Proc", "3", "1", kWin35Text, sizeof kWin35Text - 1},
    {"", "", "", "", 0},
};

} // namespace

// Out-of-range indices are clamped rather than rejected: 7 gives the empty record with a zero
// length, so a caller that writes text and length sends nothing.
const GPSProcSet& GetPSProcSet(DWORD index) { return kProcSets[index < 2 ? index : 2]; }
