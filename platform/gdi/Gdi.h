// The graphics services: device contexts over memory bitmaps, printer pages and the
// surfaces of the headless windows; pens, brushes, bitmaps, regions, palettes and fonts;
// drawing, blits, clipping, paths and text. Pixels are exact and aliased: the same calls
// give the same bitmap on every run. Fonts are real TrueType files read through FreeType.
#pragma once

#include "platform/kernel/WinTypes.h"

// Counts WCHARs, not bytes: lfFaceName and elfStyle each take 32 of them, 64 bytes, and a
// null-terminated face name fits at most 31 characters.
#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64
// Both error values are all ones. HGDI_ERROR goes through LONG_PTR so that -1 sign-extends to the
// full width of a handle on any pointer size.
#define GDI_ERROR 0xFFFFFFFFu
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)
// Has the same bits as GDI_ERROR, so a COLORREF result compared with either constant matches the
// same value.
#define CLR_INVALID 0xFFFFFFFFu

// Object types (GetObjectType).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// Colours.
#define PALETTERGB(r, g, b) (0x02000000u | RGB(r, g, b))
#define PALETTEINDEX(i) ((COLORREF)(0x01000000u | (DWORD)(WORD)(i)))

// Background modes, map modes, graphics modes, fill modes.
#define TRANSPARENT 1
#define OPAQUE 2
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

// Binary raster operations (SetROP2).
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Ternary raster operations (BitBlt, PatBlt, StretchBlt).
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Flood fill.
#define FLOODFILLBORDER 0
#define FLOODFILLSURFACE 1

// Pens.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000Fu
#define PS_ENDCAP_ROUND 0x00000000u
#define PS_ENDCAP_SQUARE 0x00000100u
#define PS_ENDCAP_FLAT 0x00000200u
#define PS_ENDCAP_MASK 0x00000F00u
#define PS_JOIN_ROUND 0x00000000u
#define PS_JOIN_BEVEL 0x00001000u
#define PS_JOIN_MITER 0x00002000u
#define PS_JOIN_MASK 0x0000F000u
#define PS_COSMETIC 0x00000000u
#define PS_GEOMETRIC 0x00010000u
#define PS_TYPE_MASK 0x000F0000u

// Brushes.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define BI_RGB 0
#define BI_BITFIELDS 3

// Regions and clipping.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// Device capabilities.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

// Text.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
// Bits of ExtTextOutW's options argument. With ETO_PDY the dx array holds an x,y pair for each
// character instead of one x advance. ETO_GLYPH_INDEX makes the text glyph indices rather than
// characters.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
#define ETO_PDY 0x2000

// Fonts.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define JOHAB_CHARSET 130
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define OUT_TT_ONLY_PRECIS 7
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
#define TMPF_FIXED_PITCH 0x01 // set for a font whose pitch varies, as the name does not say
#define TMPF_VECTOR 0x02
#define TMPF_DEVICE 0x08
#define TMPF_TRUETYPE 0x04
// The *_FONTTYPE bits arrive in the DWORD argument of a FONTENUMPROCW. The NTM_* bits belong in
// NEWTEXTMETRICW::ntmFlags.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
#define NTM_REGULAR 0x00000040
#define NTM_BOLD 0x00000020
#define NTM_ITALIC 0x00000001
// Flags for the DWORD argument of AddFontResourceExW and RemoveFontResourceExW.
#define FR_PRIVATE 0x10
#define FR_NOT_ENUM 0x20

// Glyph outlines.
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_BEZIER 3
#define GGO_GLYPH_INDEX 0x0080
#define GGO_UNHINTED 0x0100
#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
#define TT_PRIM_QSPLINE 2
#define TT_PRIM_CSPLINE 3

// Printing.
#define SP_ERROR (-1)
#define QUERYESCSUPPORT 8

// The size comes to 5 LONGs (20 bytes), 8 BYTEs (8) and 32 WCHARs (64), which is 92 with no
// padding. The assertion below holds it there.
typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *LPLOGFONTW;

// 11 LONGs (44 bytes), 4 WCHARs (8) and 5 BYTEs (5) make 57. Padding to LONG alignment brings it
// to the 60 asserted below.
typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *LPTEXTMETRICW;

// This is TEXTMETRICW's 57 bytes, padded to 60 so ntmFlags is aligned, plus four 4-byte fields,
// which gives 76.
typedef struct tagNEWTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
} NEWTEXTMETRICW, *LPNEWTEXTMETRICW;

// 92 for the LOGFONTW, plus 64 WCHARs (128 bytes), plus 32 WCHARs (64 bytes), makes 284.
typedef struct tagENUMLOGFONTW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
} ENUMLOGFONTW, *LPENUMLOGFONTW;

// UINT (4), POINT (8) and COLORREF (4) add up to 16.
typedef struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *LPLOGPEN;

// Two 4-byte fields are followed by a pointer-sized lbHatch, so the size grows with the pointer:
// 16 bytes where pointers are 8 bytes, 12 where they are 4.
typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH, *LPLOGBRUSH;

// elpStyleEntry is a trailing array declared with one element. A pen with n style entries needs a
// buffer of offsetof(EXTLOGPEN, elpStyleEntry) + n * 4 bytes.
typedef struct tagEXTLOGPEN {
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    ULONG_PTR elpHatch;
    DWORD elpNumEntries;
    DWORD elpStyleEntry[1];
} EXTLOGPEN, *PEXTLOGPEN;

// Four LONGs and two WORDs make 20 bytes, then bmBits follows. The assertion below matches where
// pointers are 8 bytes: 20 pads to 24 for the pointer, and 24 + 8 is 32.
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *LPBITMAP;

// Bytes are stored blue, green, red, reserved, the order a DIB colour table uses.
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

// Its 40 bytes are the value biSize carries. In a DIB, a positive biHeight means rows are stored
// bottom-up and a negative one means top-down.
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

// 40 + 4 = 44: the colour table is declared with one entry, and tables with more are laid out past
// the end of the struct by whoever allocates it.
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

// A PALETTEENTRY is 4 bytes. LOGPALETTE is two WORDs plus one entry, 8 bytes, with its other
// palNumEntries − 1 entries following it in the same allocation.
typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *LPLOGPALETTE;

// cbSize is the size of this struct as the caller sets it.
typedef struct _DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
} DOCINFOW, *LPDOCINFOW;

// A signed 16.16 number: value is the integer part and fract / 65536 is added to it. 1.5 is value
// 1 with fract 0x8000. -0.5 is value -1 with fract 0x8000, since -1 + 0.5 = -0.5.
typedef struct _FIXED {
    WORD fract;
    SHORT value;
} FIXED;

// Four FIXED fields make 16 bytes. The identity matrix has value 1 in eM11 and eM22 and zero
// everywhere else.
typedef struct _MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
} MAT2, *LPMAT2;

// Two UINTs (8), a POINT (8) and two SHORTs (4) make 20.
typedef struct _GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    SHORT gmCellIncX;
    SHORT gmCellIncY;
} GLYPHMETRICS, *LPGLYPHMETRICS;

// Two FIXED fields make 8 bytes.
typedef struct tagPOINTFX {
    FIXED x;
    FIXED y;
} POINTFX;

// wType and cpfx (2 + 2) plus one POINTFX (8) make 12. The curve's cpfx points run past apfx[0].
typedef struct tagTTPOLYCURVE {
    WORD wType;
    WORD cpfx;
    POINTFX apfx[1];
} TTPOLYCURVE;

// cb and dwType (4 + 4) plus one POINTFX (8) make 16. cb is the byte count of this polygon, its
// header and its curves together, and the next header starts that many bytes on.
typedef struct tagTTPOLYGONHEADER {
    DWORD cb;
    DWORD dwType;
    POINTFX pfxStart;
} TTPOLYGONHEADER;

// These pin each struct to the byte size that callers size their buffers by, as for GetObjectW or
// GetGlyphOutlineW. A field added or reordered stops the build instead of shifting data out from
// under them.
static_assert(sizeof(LOGFONTW) == 92 && sizeof(TEXTMETRICW) == 60);
static_assert(sizeof(NEWTEXTMETRICW) == 76 && sizeof(ENUMLOGFONTW) == 284);
static_assert(sizeof(LOGPEN) == 16 && sizeof(LOGBRUSH) == 8 + sizeof(void*));
static_assert(sizeof(BITMAP) == 24 + sizeof(void*) && sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPINFO) == 44);
static_assert(sizeof(PALETTEENTRY) == 4 && sizeof(LOGPALETTE) == 8);
static_assert(sizeof(MAT2) == 16 && sizeof(GLYPHMETRICS) == 20);
static_assert(sizeof(TTPOLYGONHEADER) == 16 && sizeof(TTPOLYCURVE) == 12);

// The DWORD carries the *_FONTTYPE bits of the face reported. The LPARAM is the data given to
// EnumFontFamiliesW.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);

extern "C" {

// Device contexts. CreateDCW makes a printer's device context (driver "WINSPOOL" or any
// other, device = the printer's name) or, for "DISPLAY", one of the screen.
TARN_PLATFORM_API HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output,
                                       const void* devMode);
// Takes the same arguments as CreateDCW.
TARN_PLATFORM_API HDC WINAPI CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR output,
                                       const void* devMode);
TARN_PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC dc);
TARN_PLATFORM_API BOOL WINAPI DeleteDC(HDC dc);
// SaveDC answers a level, and RestoreDC takes that level back. In the usual convention, a negative
// `saved` counts back from the most recent save.
TARN_PLATFORM_API int WINAPI SaveDC(HDC dc);
TARN_PLATFORM_API BOOL WINAPI RestoreDC(HDC dc, int saved);
TARN_PLATFORM_API int WINAPI GetDeviceCaps(HDC dc, int index);
TARN_PLATFORM_API int WINAPI SetMapMode(HDC dc, int mode);
TARN_PLATFORM_API int WINAPI GetMapMode(HDC dc);
TARN_PLATFORM_API BOOL WINAPI SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous);
TARN_PLATFORM_API BOOL WINAPI GetWindowOrgEx(HDC dc, LPPOINT origin);
// The window and viewport extents matter to the mapping only under MM_ISOTROPIC and
// MM_ANISOTROPIC. The other map modes fix the scale themselves.
TARN_PLATFORM_API BOOL WINAPI SetWindowExtEx(HDC dc, int x, int y, LPSIZE previous);
TARN_PLATFORM_API BOOL WINAPI GetWindowExtEx(HDC dc, LPSIZE extent);
TARN_PLATFORM_API BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
TARN_PLATFORM_API BOOL WINAPI GetViewportOrgEx(HDC dc, LPPOINT origin);
TARN_PLATFORM_API BOOL WINAPI SetViewportExtEx(HDC dc, int x, int y, LPSIZE previous);
TARN_PLATFORM_API BOOL WINAPI GetViewportExtEx(HDC dc, LPSIZE extent);
TARN_PLATFORM_API BOOL WINAPI OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
TARN_PLATFORM_API BOOL WINAPI OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
// `count` is the number of POINTs converted in place, not a byte count.
TARN_PLATFORM_API BOOL WINAPI DPtoLP(HDC dc, LPPOINT points, int count);
TARN_PLATFORM_API BOOL WINAPI LPtoDP(HDC dc, LPPOINT points, int count);
TARN_PLATFORM_API int WINAPI SetGraphicsMode(HDC dc, int mode);
TARN_PLATFORM_API int WINAPI GetGraphicsMode(HDC dc);
TARN_PLATFORM_API COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
TARN_PLATFORM_API COLORREF WINAPI GetTextColor(HDC dc);
TARN_PLATFORM_API COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
TARN_PLATFORM_API COLORREF WINAPI GetBkColor(HDC dc);
TARN_PLATFORM_API int WINAPI SetBkMode(HDC dc, int mode);
TARN_PLATFORM_API int WINAPI GetBkMode(HDC dc);
TARN_PLATFORM_API UINT WINAPI SetTextAlign(HDC dc, UINT align);
TARN_PLATFORM_API UINT WINAPI GetTextAlign(HDC dc);
// The extra is added to the advance of each character that text output lays down.
TARN_PLATFORM_API int WINAPI SetTextCharacterExtra(HDC dc, int extra);
TARN_PLATFORM_API int WINAPI GetTextCharacterExtra(HDC dc);
TARN_PLATFORM_API int WINAPI SetROP2(HDC dc, int rop);
TARN_PLATFORM_API int WINAPI GetROP2(HDC dc);
TARN_PLATFORM_API int WINAPI SetPolyFillMode(HDC dc, int mode);
TARN_PLATFORM_API int WINAPI GetPolyFillMode(HDC dc);
TARN_PLATFORM_API int WINAPI SetStretchBltMode(HDC dc, int mode);
TARN_PLATFORM_API int WINAPI GetStretchBltMode(HDC dc);
TARN_PLATFORM_API int WINAPI SetArcDirection(HDC dc, int direction);
TARN_PLATFORM_API int WINAPI GetArcDirection(HDC dc);
TARN_PLATFORM_API BOOL WINAPI SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
TARN_PLATFORM_API BOOL WINAPI GetCurrentPositionEx(HDC dc, LPPOINT position);
// `type` is one of the OBJ_* codes.
TARN_PLATFORM_API HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type);

// Objects.
TARN_PLATFORM_API HGDIOBJ WINAPI GetStockObject(int index);
// The object kind decides what SelectObject answers. By convention a region yields a complexity
// value (ERROR through COMPLEXREGION), and the other kinds yield the previously selected object.
TARN_PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
TARN_PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ object);
TARN_PLATFORM_API DWORD WINAPI GetObjectType(HGDIOBJ object);
// `size` is measured against the struct sizes asserted above, such as 92 for a font's LOGFONTW.
TARN_PLATFORM_API int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
TARN_PLATFORM_API HPEN WINAPI CreatePen(int style, int width, COLORREF colour);
TARN_PLATFORM_API HPEN WINAPI CreatePenIndirect(const LOGPEN* pen);
// `styleCount` and `styles` give the dash lengths used with PS_USERSTYLE. `style` is a packed word
// as described at the pen constants.
TARN_PLATFORM_API HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush,
                                           DWORD styleCount, const DWORD* styles);
TARN_PLATFORM_API HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
TARN_PLATFORM_API HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF colour);
TARN_PLATFORM_API HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap);
TARN_PLATFORM_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush);
TARN_PLATFORM_API HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                              const void* bits);
TARN_PLATFORM_API HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
// The pixel memory comes back through `bits`. `usage` is DIB_RGB_COLORS or DIB_PAL_COLORS.
TARN_PLATFORM_API HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage,
                                                  void** bits, HANDLE section, DWORD offset);
TARN_PLATFORM_API LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
// `start` and `lines` choose the scan lines copied. `info` describes the format that `bits` is
// written in.
TARN_PLATFORM_API int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits,
                                       LPBITMAPINFO info, UINT usage);
TARN_PLATFORM_API int WINAPI StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX,
                                           int srcY, int srcWidth, int srcHeight, const void* bits,
                                           const BITMAPINFO* info, UINT usage, DWORD rop);
TARN_PLATFORM_API int WINAPI SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height,
                                               int srcX, int srcY, UINT startScan, UINT scanLines,
                                               const void* bits, const BITMAPINFO* info,
                                               UINT usage);
// `palNumEntries` decides how many entries are read past the LOGPALETTE header.
TARN_PLATFORM_API HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
TARN_PLATFORM_API HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL background);
TARN_PLATFORM_API UINT WINAPI RealizePalette(HDC dc);
TARN_PLATFORM_API COLORREF WINAPI GetNearestColor(HDC dc, COLORREF colour);

// Drawing.
TARN_PLATFORM_API BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// Draws from the current position set by MoveToEx and moves that position to the end point.
TARN_PLATFORM_API BOOL WINAPI LineTo(HDC dc, int x, int y);
TARN_PLATFORM_API BOOL WINAPI Polyline(HDC dc, const POINT* points, int count);
// The Bézier calls take 3n points for the *To form and 3n + 1 for PolyBezier, so 4 points make one
// curve.
TARN_PLATFORM_API BOOL WINAPI PolylineTo(HDC dc, const POINT* points, DWORD count);
TARN_PLATFORM_API BOOL WINAPI Polygon(HDC dc, const POINT* points, int count);
TARN_PLATFORM_API BOOL WINAPI PolyPolygon(HDC dc, const POINT* points, const INT* counts,
                                          int polygons);
TARN_PLATFORM_API BOOL WINAPI PolyBezier(HDC dc, const POINT* points, DWORD count);
TARN_PLATFORM_API BOOL WINAPI PolyBezierTo(HDC dc, const POINT* points, DWORD count);
// Under the GDI convention the right and bottom edges of the box lie outside the filled shape.
TARN_PLATFORM_API BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
TARN_PLATFORM_API BOOL WINAPI RoundRect(HDC dc, int left, int top, int right, int bottom, int width,
                                        int height);
TARN_PLATFORM_API BOOL WINAPI Ellipse(HDC dc, int left, int top, int right, int bottom);
TARN_PLATFORM_API BOOL WINAPI Arc(HDC dc, int left, int top, int right, int bottom, int x1, int y1,
                                  int x2, int y2);
TARN_PLATFORM_API BOOL WINAPI Chord(HDC dc, int left, int top, int right, int bottom, int x1,
                                    int y1, int x2, int y2);
TARN_PLATFORM_API BOOL WINAPI Pie(HDC dc, int left, int top, int right, int bottom, int x1, int y1,
                                  int x2, int y2);
TARN_PLATFORM_API int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
TARN_PLATFORM_API int WINAPI FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
TARN_PLATFORM_API BOOL WINAPI InvertRect(HDC dc, const RECT* rect);
TARN_PLATFORM_API BOOL WINAPI DrawFocusRect(HDC dc, const RECT* rect);
// SetPixel answers a COLORREF that may differ from the one asked for. SetPixelV answers only
// success or failure.
TARN_PLATFORM_API COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF colour);
TARN_PLATFORM_API BOOL WINAPI SetPixelV(HDC dc, int x, int y, COLORREF colour);
TARN_PLATFORM_API COLORREF WINAPI GetPixel(HDC dc, int x, int y);
// `type` is a FLOODFILL* value. FloodFill takes no type and fills to a border.
TARN_PLATFORM_API BOOL WINAPI ExtFloodFill(HDC dc, int x, int y, COLORREF colour, UINT type);
TARN_PLATFORM_API BOOL WINAPI FloodFill(HDC dc, int x, int y, COLORREF colour);
// A blit with no source, so `rop` may use only the pattern and the destination.
TARN_PLATFORM_API BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
TARN_PLATFORM_API BOOL WINAPI BitBlt(HDC dc, int x, int y, int width, int height, HDC source,
                                     int srcX, int srcY, DWORD rop);
// How rows and columns are dropped or merged when shrinking is set by SetStretchBltMode.
TARN_PLATFORM_API BOOL WINAPI StretchBlt(HDC dc, int x, int y, int width, int height, HDC source,
                                         int srcX, int srcY, int srcWidth, int srcHeight,
                                         DWORD rop);

// Regions and clipping.
TARN_PLATFORM_API HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
TARN_PLATFORM_API HRGN WINAPI CreateRectRgnIndirect(const RECT* rect);
TARN_PLATFORM_API HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom);
TARN_PLATFORM_API HRGN WINAPI CreatePolygonRgn(const POINT* points, int count, int fillMode);
TARN_PLATFORM_API BOOL WINAPI SetRectRgn(HRGN region, int left, int top, int right, int bottom);
// The result is written into `destination`, which must already be a region. The function answers
// the complexity of that result.
TARN_PLATFORM_API int WINAPI CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
TARN_PLATFORM_API int WINAPI OffsetRgn(HRGN region, int dx, int dy);
TARN_PLATFORM_API int WINAPI GetRgnBox(HRGN region, LPRECT box);
TARN_PLATFORM_API BOOL WINAPI PtInRegion(HRGN region, int x, int y);
TARN_PLATFORM_API BOOL WINAPI EqualRgn(HRGN region1, HRGN region2);
TARN_PLATFORM_API BOOL WINAPI FillRgn(HDC dc, HRGN region, HBRUSH brush);
TARN_PLATFORM_API BOOL WINAPI PaintRgn(HDC dc, HRGN region);
// ExtSelectClipRgn combines `region` with the current clip using an RGN_* mode. SelectClipRgn
// replaces the clip outright.
TARN_PLATFORM_API int WINAPI SelectClipRgn(HDC dc, HRGN region);
TARN_PLATFORM_API int WINAPI ExtSelectClipRgn(HDC dc, HRGN region, int mode);
TARN_PLATFORM_API int WINAPI IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
TARN_PLATFORM_API int WINAPI ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
TARN_PLATFORM_API int WINAPI OffsetClipRgn(HDC dc, int dx, int dy);
TARN_PLATFORM_API int WINAPI GetClipBox(HDC dc, LPRECT box);
TARN_PLATFORM_API int WINAPI GetClipRgn(HDC dc, HRGN region);

// Paths.
TARN_PLATFORM_API BOOL WINAPI BeginPath(HDC dc);
// A path is recorded between BeginPath and EndPath. FillPath, StrokePath, SelectClipPath and
// PathToRegion consume it, and AbortPath throws it away.
TARN_PLATFORM_API BOOL WINAPI EndPath(HDC dc);
TARN_PLATFORM_API BOOL WINAPI AbortPath(HDC dc);
TARN_PLATFORM_API BOOL WINAPI CloseFigure(HDC dc);
TARN_PLATFORM_API BOOL WINAPI FillPath(HDC dc);
TARN_PLATFORM_API BOOL WINAPI StrokePath(HDC dc);
TARN_PLATFORM_API BOOL WINAPI StrokeAndFillPath(HDC dc);
TARN_PLATFORM_API BOOL WINAPI SelectClipPath(HDC dc, int mode);
TARN_PLATFORM_API HRGN WINAPI PathToRegion(HDC dc);

// Fonts and text.
TARN_PLATFORM_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font);
// The arguments are the LOGFONTW fields in order, with `face` in place of lfFaceName.
TARN_PLATFORM_API HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation,
                                           int weight, DWORD italic, DWORD underline,
                                           DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                           DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                                           LPCWSTR face);
// `count` is the number of WCHARs measured, not a null-terminated length.
TARN_PLATFORM_API BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
TARN_PLATFORM_API BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
// `dx` holds one advance per character, or two per character under ETO_PDY. `rect` is used with
// ETO_OPAQUE and ETO_CLIPPED.
TARN_PLATFORM_API BOOL WINAPI ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect,
                                          LPCWSTR text, UINT count, const INT* dx);
TARN_PLATFORM_API BOOL WINAPI GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
TARN_PLATFORM_API int WINAPI GetTextFaceW(HDC dc, int count, LPWSTR face);
// `widths` must hold last − first + 1 entries. For example, first 32 and last 126 need 95 entries.
TARN_PLATFORM_API BOOL WINAPI GetCharWidth32W(HDC dc, UINT first, UINT last, INT* widths);
// `family` may be null to list the families. `proc` is called once for each result, with `data`
// handed back as its LPARAM.
TARN_PLATFORM_API int WINAPI EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW proc,
                                               LPARAM data);
// `format` is a GGO_* value. `matrix` is applied to the outline, and identity leaves it unchanged.
// By the usual contract a zero `size` asks only for the number of bytes the result needs.
TARN_PLATFORM_API DWORD WINAPI GetGlyphOutlineW(HDC dc, UINT character, UINT format,
                                                LPGLYPHMETRICS metrics, DWORD size, LPVOID buffer,
                                                const MAT2* matrix);
// `table` names a font table, and `offset` and `size` pick the byte range copied into `buffer`.
TARN_PLATFORM_API DWORD WINAPI GetFontData(HDC dc, DWORD table, DWORD offset, LPVOID buffer,
                                           DWORD size);
// A TrueType file joins the fonts of the machine for as long as the process runs (or until
// removed); answers the number of faces added.
TARN_PLATFORM_API int WINAPI AddFontResourceExW(LPCWSTR file, DWORD flags, PVOID reserved);
// Takes the same file and flags that AddFontResourceExW was given.
TARN_PLATFORM_API BOOL WINAPI RemoveFontResourceExW(LPCWSTR file, DWORD flags, PVOID reserved);

// Printing. Every call on a printer's device context is recorded, escapes with their
// input bytes (GdiMachine.h reads the records).
TARN_PLATFORM_API int WINAPI StartDocW(HDC dc, const DOCINFOW* info);
// EndDoc closes the job that StartDocW opened, and EndPage closes the page that StartPage opened.
// AbortDoc ends the job without finishing it.
TARN_PLATFORM_API int WINAPI EndDoc(HDC dc);
TARN_PLATFORM_API int WINAPI AbortDoc(HDC dc);
TARN_PLATFORM_API int WINAPI StartPage(HDC dc);
TARN_PLATFORM_API int WINAPI EndPage(HDC dc);
// `inputSize` bytes of `input` are given with the escape. `output` has room for `outputSize`
// bytes.
TARN_PLATFORM_API int WINAPI ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input,
                                       int outputSize, LPSTR output);

} // extern "C"
