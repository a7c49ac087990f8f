/*
 * Implements the drawable-command base that takes only a graphic bundle as its body, or no body.
 * The constructor and both body setters give an accepted bundle the graphic-bundle key before it
 * is held. Restore drops any stored body that does not cast to a bundle. Save writes the version
 * word after the command part. RestoreGraphic reports whether that word matched, so a derived
 * restore can stop before reading its own part.
 */
#include "graphics/GGraphic.h"

#include "graphics/GGraphicBundle.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"

GGraphic::GGraphic(GGraphicBundle* bundle, uint32_t key) : GCommand(bundle, key) {
    // A null bundle skips the re-keying and goes to the base as it is.
    if (bundle)
        bundle->SetKey(keys::kGraphicBundle);
}

GGraphic::~GGraphic() = default;

void GGraphic::Save(MFieldWriter out) const { out.WriteBase<GCommand>(*this).Version(kVersion); }

void GGraphic::Restore(MFieldReader in) { RestoreGraphic(in); }

bool GGraphic::RestoreGraphic(MFieldReader& in) {
    in.ReadBase<GCommand>(*this);
    // A graphic draws with a bundle or with nothing.
    if (GetBody() && !GetBundle())
        HoldBody(nullptr);
    return in.Version(kVersion);
}

void GGraphic::SetBody(MPersistentObject* object) {
    if (!object || !object->IsClassId(GGraphicBundle::kClassId)) {
        // Taking a counted reference and letting it go at once releases an object that was handed
        // over with no other holder, so a refused object is not left behind.
        const GCountedPtr refused(object);
        return;
    }
    object->SetKey(keys::kGraphicBundle);
    HoldBody(object);
}

// Unlike SetBody, a refused object is left to the reference's holder, and nothing is released
// here.
void GGraphic::SetBodyRef(GCountedPtr& reference) {
    MPersistentObject* object = reference.Get();
    if (!object || !object->IsClassId(GGraphicBundle::kClassId))
        return;
    object->SetKey(keys::kGraphicBundle);
    HoldBody(object);
}

// The dynamic_cast makes a body of any other class answer null instead of being misread as a
// bundle.
GGraphicBundle* GGraphic::GetBundle() const { return dynamic_cast<GGraphicBundle*>(GetBody()); }
