// What a command, a graphic or a graphic attribute is applied to: each hands itself to the
// one operation of its class and answers what that answers. The pipeline element implements
// it; every operation does nothing and answers 0 here, and the element gives the document,
// page and abort operations their effect on its position.
//
// The operations follow one fixed order: the shapes and drawing-mode commands, the job,
// document, page and control commands, the graphic attributes, the settings attributes of the
// model (declared by the attribute visitor this one extends, in their places below), the
// output drivers, media, tray and transform. The shapes that no class of this module makes
// are there for the output drivers, which draw them; their arguments are graphics of kinds
// the output side defines. The spare operations are served by no class.
//
// A graphic attribute's Apply is given the attribute visitor of the model and reaches these
// operations through a checked cast to this class.
#pragma once

#include "model/GAttributeVisitor.h"
#include "platform/kernel/WinTypes.h"

class GCommand;
class GGraphic;
// Graphics.
class GDownloadFace;
class GPathGraphic;
class GPolyBezierGraphic;
class GPolygonGraphic;
class GRasterGraphic;
class GRectangleGraphic;
class GTextStringGraphic;
// Commands.
class GDocumentEnd;
class GDocumentStart;
class GDownloadHeaderCommand;
class GErrorCommand;
class GJobAbort;
class GPageEnd;
class GPageStart;
class GPassBreak;
class GPassThroughCommand;
// Graphic attributes.
class GBrush;
class GCap;
class GClipToPage;
class GClipToPath;
class GClipToRectangle;
class GClipToSingleRectangle;
class GDashedPen;
class GFillMode;
class GJoint;
class GMiterJoint;
class GNoBrush;
class GNoPen;
class GPen;
class GRasterOperation;
class GTransformAttribute;
// Output drivers and the job-control writer.
class GPostScript;
class GQuillet;
class GVql5e;
class GZKM;

class GCommandVisitor : public GAttributeVisitor {
public:
    // --- Shapes and drawing-mode commands ------------------------------------------------
    virtual WORD VisitArcGraphic(GGraphic*) { return 0; }
    virtual WORD VisitChordGraphic(GGraphic*) { return 0; }
    virtual WORD VisitEllipseGraphic(GGraphic*) { return 0; }
    virtual WORD VisitClearDrawFlag(GCommand*) { return 0; }
    virtual WORD VisitPathGraphic(GPathGraphic*) { return 0; }
    virtual WORD VisitPieGraphic(GGraphic*) { return 0; }
    virtual WORD VisitPolyBezierGraphic(GPolyBezierGraphic*) { return 0; }
    virtual WORD VisitBezierCurveGraphic(GGraphic*) { return 0; }
    virtual WORD VisitPolylineGraphic(GGraphic*) { return 0; }
    virtual WORD VisitPolyPolygonGraphic(GGraphic*) { return 0; }
    virtual WORD VisitPolygonGraphic(GPolygonGraphic*) { return 0; }
    virtual WORD VisitRectangleGraphic(GRectangleGraphic*) { return 0; }
    // Raster graphics, pre-scaled ones included.
    virtual WORD VisitRasterGraphic(GRasterGraphic*) { return 0; }
    virtual WORD VisitRoundRectangleGraphic(GGraphic*) { return 0; }
    virtual WORD VisitFilledRectangleGraphic(GGraphic*) { return 0; }
    virtual WORD VisitSetDrawFlag(GCommand*) { return 0; }
    virtual WORD VisitTextStringGraphic(GTextStringGraphic*) { return 0; }
    virtual WORD VisitDownloadFace(GDownloadFace*) { return 0; }

    // --- Job, document, page and control commands -----------------------------------------
    virtual WORD VisitDocumentStart(GDocumentStart*) { return 0; }
    virtual WORD VisitDocumentEnd(GDocumentEnd*) { return 0; }
    // The break between the two passes of a job whose back sides are printed by hand.
    virtual WORD VisitPassBreak(GPassBreak*) { return 0; }
    virtual WORD VisitPageStart(GPageStart*) { return 0; }
    virtual WORD VisitPageEnd(GPageEnd*) { return 0; }
    virtual WORD VisitJobAbort(GJobAbort*) { return 0; }
    virtual WORD VisitErrorCommand(GErrorCommand*) { return 0; }
    virtual WORD VisitPassThroughCommand(GPassThroughCommand*) { return 0; }
    virtual WORD VisitDownloadHeaderCommand(GDownloadHeaderCommand*) { return 0; }
    virtual WORD VisitSpareCommandA(GCommand*) { return 0; }
    virtual WORD VisitSpareCommandB(GCommand*) { return 0; }

    // --- Graphic attributes -----------------------------------------------------------------
    virtual WORD VisitBrush(GBrush*) { return 0; }
    virtual WORD VisitCap(GCap*) { return 0; }
    virtual WORD VisitClipToPage(GClipToPage*) { return 0; }
    virtual WORD VisitClipToPath(GClipToPath*) { return 0; }
    virtual WORD VisitClipToRectangle(GClipToRectangle*) { return 0; }
    virtual WORD VisitClipToSingleRectangle(GClipToSingleRectangle*) { return 0; }
    // VisitColorMap (GAttributeVisitor) has its place here.
    virtual WORD VisitDashedPen(GDashedPen*) { return 0; }
    virtual WORD VisitFillMode(GFillMode*) { return 0; }
    // VisitHalftone (GAttributeVisitor) has its place here.
    virtual WORD VisitJoint(GJoint*) { return 0; }
    virtual WORD VisitMiterJoint(GMiterJoint*) { return 0; }
    virtual WORD VisitNoBrush(GNoBrush*) { return 0; }
    virtual WORD VisitNoPen(GNoPen*) { return 0; }
    virtual WORD VisitPen(GPen*) { return 0; }
    virtual WORD VisitRasterOperation(GRasterOperation*) { return 0; }

    // --- Settings attributes ----------------------------------------------------------------
    // VisitValueAttribute, VisitStringAttribute, VisitEnumAttribute and VisitRangeAttribute
    // (GAttributeVisitor) have their places here.

    // --- Output drivers, applied as attributes when the printer installs them ---------------
    virtual WORD VisitQuillet(GQuillet*) { return 0; }
    virtual WORD VisitVql5e(GVql5e*) { return 0; }
    virtual WORD VisitPostScript(GPostScript*) { return 0; }
    // The job-control writer: no element but the printer serves it.
    virtual WORD VisitZKM(GZKM*) { return 0; }

    // VisitMedia and VisitTray (GAttributeVisitor) have their places here.
    virtual WORD VisitTransformAttribute(GTransformAttribute*) { return 0; }

protected:
    GCommandVisitor() = default;
    GCommandVisitor(const GCommandVisitor&) = default;
    GCommandVisitor& operator=(const GCommandVisitor&) = default;
};

// The attribute visitor a graphic attribute is applied to, as the command visitor it is when
// a pipeline element applies it; null for any other visitor.
inline GCommandVisitor* AsCommandVisitor(GAttributeVisitor* visitor) {
    return dynamic_cast<GCommandVisitor*>(visitor);
}
