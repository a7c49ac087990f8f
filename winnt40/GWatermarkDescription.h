// The watermark the module draws into an application's pages: the entry's text, its font,
// where it goes and in which colour. Made on the first load and kept by the per-printer
// object until it dies; each load replaces what it holds.
#pragma once

#include "kv/KvWString.h"
#include "platform/gdi/Gdi.h"

struct GWatermarkDescription {
    // Angle modes: along the rising page diagonal, vertical, along the falling diagonal, the
    // entry's own angle; any other value is horizontal.
    static constexpr LONG kRisingDiagonal = 1;
    static constexpr LONG kVertical = 2;
    static constexpr LONG kFallingDiagonal = 3;
    static constexpr LONG kCustomAngle = 4;

    KvWString text;
    DWORD length = 0; // in characters
    LOGFONTW font{};
    DWORD positioned = 0;
    DWORD reserved = 0;
    LONG points = 0;
    COLORREF colour = 0;
    LONG level = 0;
    // Two values the entry keeps that drawing does not use.
    LONG reservedA = 0;
    LONG reservedB = 0;
    LONG x = 0; // the text's origin, in device units
    LONG y = 0;
    LONG angleMode = 0;
    SHORT customAngle = 0;
};
