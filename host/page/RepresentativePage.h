// The representative page: what a report page of an office application sends down the page
// pipeline, made through the job command builder, so that the host's render command and the
// drivers' benchmarks print the same page. Like an application, it asks the job for the page
// it prints on (the job's paper at the job's orientation and resolution) and draws within
// that page's printable area, whose top left corner is where the page's coordinates start.
//
// Its parts are laid out for an A4 portrait page, where they take 200 x 288 mm; a printable
// area too small for that (a landscape or smaller page) gets them scaled down to fit, never
// enlarged, and centred:
//
// - 50 lines of 80 characters of 10-point text, alternating between two TrueType faces
//   (DejaVu Sans and DejaVu Serif), each character placed at its own advance;
// - 100 filled rectangles, 50 polygons of 12 points, 20 paths of 8 Bezier curves each,
//   10 ellipses (drawn inside one rectangle clip) and 20 dashed lines;
// - a 24-bit photograph of 1,200 x 800 pixels scaled to 10 cm wide, and a 1-bit scan of
//   2,000 x 400 pixels at one pixel a dot.
//
// Over them, on the printable area itself, the page shows how it stands and which page it is,
// so that a person or a test can tell turned, mirrored, reordered and imposed pages apart:
//
// - a magenta square in the top left corner (a twelfth of the area's shorter side) and a
//   magenta bar a quarter of its height thick along the whole top edge, and a magenta square
//   half its size in the bottom right corner;
// - the job's page number, in black seven-segment digits on a white box under the top right
//   end of the bar: digits a fifth of the shorter side high and half that wide, strokes and
//   gaps a fifth of their height, the box a stroke wider than the digits on every side and
//   a stroke below the bar; large enough to read when sixteen pages share a sheet.
//
// The faces are realised by the platform's font service, which rasterises their glyphs at the
// job's resolution: the drivers receive them as fonts whose glyphs come as 1-bit bitmaps.
#pragma once

#include "graphics/GBitmap.h"
#include "model/GShortGeometry.h"
#include "platform/kernel/WinTypes.h"

#include <array>
#include <map>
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
    // What the parts take on an A4 portrait page, from the printable area's corner.
    static constexpr double kLayoutWidth = 200.0;
    static constexpr double kLayoutHeight = 288.0;

    // The page's images and the widths of its faces at the resolution (dots per inch; 600
    // when not above 0).
    explicit RepresentativePage(int dpi = 600);
    ~RepresentativePage();
    RepresentativePage(const RepresentativePage&) = delete;
    RepresentativePage& operator=(const RepresentativePage&) = delete;

    // Sends one page through the builder: the page start it asks for, the page's graphics
    // laid out for the job's page, its marks and number, and the page end. The builder's job
    // must have started. Answers the first refusal (the page stops there), or 0.
    WORD Submit(GJobCommandBuilder& builder) const;

    int Resolution() const { return dpi_; }
    // Whether both faces could be realised; without them the text lines are left out.
    bool HasText() const;

    // Millimetres in dots at the page's resolution.
    SHORT Dots(double millimetres) const;

private:
    struct Face;
    struct Layout;
    using Faces = std::array<std::unique_ptr<Face>, 2>;

    // Where the page's parts go on the page the builder's job prints on.
    Layout LayoutFor(GJobCommandBuilder& builder) const;
    // The faces at a pixel height, realised at their first use; null where a face cannot be.
    const Faces& FacesAt(LONG pixelHeight) const;

    WORD SubmitText(GJobCommandBuilder& builder, const Layout& layout) const;
    WORD SubmitShapes(GJobCommandBuilder& builder, const Layout& layout) const;
    WORD SubmitImages(GJobCommandBuilder& builder, const Layout& layout) const;
    WORD SubmitMarks(GJobCommandBuilder& builder, const Layout& layout) const;
    WORD SubmitPageNumber(GJobCommandBuilder& builder, const Layout& layout) const;

    int dpi_;
    // By pixel height: a page scaled down sets its text smaller. The cache only grows, and
    // a page is drawn by one thread at a time.
    mutable std::map<LONG, Faces> faces_;
    LONG textHeight_;
    GBitmap photo_;
    GBitmap scan_;
};
