// The reference drawing: an element put where the driver would be at the end of the pipeline,
// which draws each graphic it is handed on a memory bitmap of the page (device dots, origin
// at the top left) with the platform layer's GDI. What that layer does not draw the element
// makes of what it does: Bezier curves and ellipses are flattened into polygons, wide and
// dashed pens become filled polygons with round ends and joins, and images are scaled here
// and set 1:1; text is drawn a character at a time, in black, at the positions its advances
// give, by the platform's font service with the face and height of the graphic's font. A
// driver's rendering of the same commands is measured against it.
#pragma once

#include "graphics/GCommand.h"
#include "output/GPdlPeripheral.h"
#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <vector>

class ReferenceDrawing final : public GPdlPeripheral {
    KV_CLASS(ReferenceDrawing, 0x7E70, Trusted);

public:
    ReferenceDrawing() : ReferenceDrawing(1, 1) {}
    ReferenceDrawing(int width, int height);
    // A blank page of the same size.
    ReferenceDrawing(const ReferenceDrawing& other);
    ReferenceDrawing& operator=(const ReferenceDrawing&) = delete;
    ~ReferenceDrawing() override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The page's pixels, red, green and blue, row by row from the top.
    std::vector<uint8_t> Rgb() const;
    // Where images were drawn, in dots.
    const std::vector<RECT>& ImageAreas() const { return imageAreas_; }

    // The job's brackets draw nothing.
    WORD VisitDocumentStart(GDocumentStart*) override { return 0; }
    WORD VisitDocumentEnd(GDocumentEnd*) override { return 0; }
    WORD VisitPageStart(GPageStart*) override { return 0; }
    WORD VisitPageEnd(GPageEnd*) override { return 0; }

    WORD VisitPathGraphic(GPathGraphic* path) override;
    WORD VisitEllipseGraphic(GGraphic* graphic) override;
    WORD VisitPolyBezierGraphic(GPolyBezierGraphic* graphic) override;
    WORD VisitPolylineGraphic(GGraphic* graphic) override;
    WORD VisitPolygonGraphic(GPolygonGraphic* graphic) override;
    WORD VisitRectangleGraphic(GRectangleGraphic* graphic) override;
    WORD VisitRasterGraphic(GRasterGraphic* graphic) override;
    WORD VisitTextStringGraphic(GTextStringGraphic* graphic) override;
    WORD VisitBrush(GBrush* brush) override;
    WORD VisitNoBrush(GNoBrush* brush) override;
    WORD VisitPen(GPen* pen) override;
    WORD VisitNoPen(GNoPen* pen) override;
    WORD VisitDashedPen(GDashedPen* pen) override;
    WORD VisitFillMode(GFillMode* fillMode) override;
    WORD VisitClipToPage(GClipToPage* clip) override;
    WORD VisitClipToRectangle(GClipToRectangle* clip) override;
    WORD VisitClipToSingleRectangle(GClipToSingleRectangle* clip) override;
    WORD SetPenPaint(GPaint* paint) override;
    WORD SetBrushPaint(GPaint* paint) override;

private:
    struct Point {
        double x;
        double y;
    };
    struct Figure {
        std::vector<Point> points;
        bool closed = false;
    };
    void MakeCanvas();
    void AddFigure(Figure figure);
    // Fills and strokes the figures gathered, unless they belong to an enclosing path.
    void PaintFigures();
    void Fill(const std::vector<Figure>& figures);
    void Stroke(const Figure& figure);
    void StrokeSegment(Point from, Point to);
    void Disc(Point centre);
    void FillPolygon(const std::vector<Point>& points, COLORREF colour, int fillMode);

    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    std::vector<Figure> figures_;
    bool hasPen_ = false;
    COLORREF penColour_ = 0;
    double penWidth_ = 1;
    std::vector<double> dashes_;
    bool hasBrush_ = false;
    COLORREF brushColour_ = 0;
    // The standard set starts with the even-odd rule.
    int fillMode_ = ALTERNATE;
    std::vector<RECT> imageAreas_;
};
