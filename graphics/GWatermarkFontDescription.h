// What the watermark filter hands the job command builder to make the watermark's font: the
// text with its face, size and style, and the settings the builder places and draws it by.
// It lives in memory only, between the filter and the builder.
#pragma once

#include "graphics/GColor.h"
#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

struct GWatermarkFontDescription {
    KvWString text;
    DWORD textLength = 0;
    KvWString faceName;
    // Device units at the page's resolution; negative: the character height, as a font's
    // height is given when it is not the cell height.
    LONG height = 0;
    LONG fontWidth = 0;
    LONG charSet = 1;
    DWORD word4 = 4;
    DWORD zeros[3] = {0, 0, 0};
    LONG weight = 400;
    DWORD italic = 0;
    DWORD underline = 0;
    DWORD strikeOut = 0;
    DWORD unused = 0;
    WORD pointSize = 0;
    GRGBColor color;
    WORD shade = 0;
    // Two values the entry keeps that drawing does not use.
    LONG reservedA = 0;
    LONG reservedB = 0;
    // How the text runs (along a page diagonal, vertical, horizontal or at the entry's own
    // angle), and that own angle in degrees.
    LONG angleMode = 0;
    LONG angle = 0;
};
