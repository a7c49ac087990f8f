// The representative page: what a report page of an office application sends down the page
// pipeline, made through the job command builder, so that the host's render command and the
// drivers' benchmarks print the same page. A4 portrait at the job's resolution:
//
// - 50 lines of 80 characters of 10-point text, alternating between two TrueType faces
//   (DejaVu Sans and DejaVu Serif), each character placed at its own advance;
// - 100 filled rectangles, 50 polygons of 12 points, 20 paths of 8 Bezier curves each,
//   10 ellipses (drawn inside one rectangle clip) and 20 dashed lines;
// - a 24-bit photograph of 1,200 x 800 pixels scaled to 10 cm wide, and a 1-bit scan of
//   2,000 x 400 pixels at 1:1.
//
// The faces are realised by the platform's font service, which rasterises their glyphs at the
// job's resolution: the drivers receive them as fonts whose glyphs come as 1-bit bitmaps.
#pragma once

#include "graphics/GBitmap.h"
#include "platform/kernel/WinTypes.h"

#include <memory>
#include <string>

class GJobCommandBuilder;

class RepresentativePage {
public:
    static constexpr int kLines = 50;
    static constexpr int kCharactersPerLine = 80;
    static constexpr int kRectangles = 100;
    static constexpr int kPolygons = 50;
    static constexpr int kPolygonPoints = 12;
    static constexpr int kPaths = 20;
    static constexpr int kCurvesPerPath = 8;
    static constexpr int kEllipses = 10;
    static constexpr int kDashedLines = 20;
    static constexpr SHORT kPhotoWidth = 1200;
    static constexpr SHORT kPhotoHeight = 800;
    static constexpr SHORT kScanWidth = 2000;
    static constexpr SHORT kScanHeight = 400;
    // The faces of the text, by their family names.
    static constexpr const char16_t* kFaces[2] = {u"DejaVu Sans", u"DejaVu Serif"};

    // The page's images and the widths of its faces at the resolution (dots per inch; 600
    // when not above 0).
    explicit RepresentativePage(int dpi = 600);
    ~RepresentativePage();
    RepresentativePage(const RepresentativePage&) = delete;
    RepresentativePage& operator=(const RepresentativePage&) = delete;

    // Sends one page through the builder: the page start it asks for, the page's graphics,
    // and the page end. The builder's job must have started. Answers the first refusal (the
    // page stops there), or 0.
    WORD Submit(GJobCommandBuilder& builder) const;

    int Resolution() const { return dpi_; }
    // Whether both faces could be realised; without them the text lines are left out.
    bool HasText() const;
    // The width of the 210 x 297 mm page in dots.
    SHORT PageWidth() const { return Dots(210.0); }
    SHORT PageHeight() const { return Dots(297.0); }

    // Millimetres in dots at the page's resolution.
    SHORT Dots(double millimetres) const;

private:
    struct Face;

    WORD SubmitText(GJobCommandBuilder& builder) const;
    WORD SubmitShapes(GJobCommandBuilder& builder) const;
    WORD SubmitImages(GJobCommandBuilder& builder) const;

    int dpi_;
    std::unique_ptr<Face> faces_[2];
    GBitmap photo_;
    GBitmap scan_;
};
