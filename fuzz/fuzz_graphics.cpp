// Restoring the graphic model from outside data (a spooled page, a stored job) ends in
// errors, failed reads and partial objects, never in a crash, a leak or memory sized by a
// stored count beyond the input; whatever was restored saves again with exactly the bytes its
// storedByteCount promises, copies and compares, measures its bounds and is applied to an
// element.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-6), then the object's fields.
#include "fuzz/RestoreFields.h"
#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GCommandVisitor.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GGraphicComposite.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "graphics/GTransformAttribute.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace {

// The data classes (the graphic attributes, colours, paints and palettes among them), and
// the graphics under test, which paths and composites hold.
bool dataClassOrGraphic(KvClassId id) {
    for (KvClassId graphic :
         {GPathGraphic::kClassId, GGraphicComposite::kClassId, GPolyBezierGraphic::kClassId,
          GPolygonGraphic::kClassId, GRectangleGraphic::kClassId}) {
        if (id == graphic)
            return true;
    }
    return KvIsDataClass(id);
}

// An element's visitor that walks what it is given: the points of point lists, the figures
// of paths, the paints of pens and brushes.
class WalkingVisitor : public GCommandVisitor {
public:
    WORD VisitPathGraphic(GPathGraphic* path) override {
        GShortRect bounds;
        path->GetBounds(bounds);
        return 1;
    }
    WORD VisitPolyBezierGraphic(GPolyBezierGraphic* g) override { return Points(g); }
    WORD VisitPolygonGraphic(GPolygonGraphic* g) override { return Points(g); }
    WORD VisitRectangleGraphic(GRectangleGraphic* g) override { return Points(g); }
    WORD VisitPen(GPen* pen) override { return pen->GetPaint() ? 1 : 0; }
    WORD VisitDashedPen(GDashedPen* pen) override {
        uint32_t sum = 0;
        for (ULONG i = 0; i < pen->GetDashCount(); ++i)
            sum += pen->GetDashArray()[i];
        return WORD(sum);
    }
    WORD VisitClipToPath(GClipToPath* clip) override {
        GShortRect bounds;
        return WORD(clip->GetBounds(bounds));
    }

private:
    static WORD Points(GPointListGraphic* graphic) {
        int32_t sum = graphic->GetBounds().left;
        for (ULONG i = 0; i < graphic->GetPointCount(); ++i)
            sum += graphic->GetPoint(i)->x;
        return WORD(sum);
    }
};

const std::function<MPersistentObject*()> kKinds[] = {
    [] { return new GGraphicBundle; },
    [] { return new GTransformAttribute; },
    [] { return new GColorPaint; },
    [] { return new GBrush; },
    [] { return new GNoBrush; },
    [] { return new GPen; },
    [] { return new GNoPen; },
    [] { return new GDashedPen; },
    [] { return new GCap; },
    [] { return new GJoint; },
    [] { return new GMiterJoint; },
    [] { return new GRasterOperation; },
    [] { return new GFillMode; },
    [] { return new GClipToPage; },
    [] { return new GClipToPath; },
    [] { return new GClipToRectangle; },
    [] { return new GClipToSingleRectangle; },
    [] { return new GRGBColor; },
    [] { return new GPaletteTable; },
    [] { return new GGraphicComposite; },
    [] { return new GPathGraphic; },
    [] { return new GRectangleGraphic; },
    [] { return new GPolyBezierGraphic; },
    [] { return new GPolygonGraphic; },
};

void exercise(MPersistentObject& object) {
    WalkingVisitor visitor;
    const std::unique_ptr<MPersistentObject> copy(object.duplicate());
    (void)copy->IsSameContents(&object);
    fuzzfields::checkCountMatchesSave(*copy);
    if (auto* command = dynamic_cast<GCommand*>(&object)) {
        command->OwnBorrowedData();
        (void)command->Apply(&visitor);
    } else if (auto* attribute = dynamic_cast<MFlaggedObject*>(&object)) {
        (void)attribute->Apply(&visitor);
    }
    if (auto* clip = dynamic_cast<GClipAttribute*>(&object)) {
        GShortRect bounds;
        clip->GetBounds(bounds);
    }
    if (auto* palette = dynamic_cast<GPaletteTable*>(&object)) {
        (void)palette->IsGray();
        for (uint32_t i = 0; i < palette->GetCount(); ++i)
            (void)palette->GetEntry(i)->GetFourthByte();
    }
    if (auto* composite = dynamic_cast<GGraphicComposite*>(&object)) {
        for (uint32_t i = 0; i < composite->ChildCount(); ++i) {
            if (auto* child = dynamic_cast<GCommand*>(composite->MemberAt(i)))
                (void)child->Apply(&visitor);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    if (size == 0)
        return 0;

    const size_t kinds = sizeof(kKinds) / sizeof(kKinds[0]);
    const std::unique_ptr<MPersistentObject> object(kKinds[size_t(data[0] >> 2) % kinds]());
    fuzzfields::restoreFields(*object, data[0], fuzzfields::afterFirstByte(data, size),
                              dataClassOrGraphic);
    fuzzfields::checkCountMatchesSave(*object);
    exercise(*object);
    return 0;
}
