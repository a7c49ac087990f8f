#include "model/GGraphicAttribute.h"

#include "persist/MFieldIO.h"

GGraphicAttribute::~GGraphicAttribute() = default;

void GGraphicAttribute::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion);
}

// Every stored version of this part has the same form, so the word is not compared.
void GGraphicAttribute::Restore(MFieldReader in) {
    ULONG version = 0;
    in.ReadBase<MFlaggedObject>(*this).GetULong(version);
}
