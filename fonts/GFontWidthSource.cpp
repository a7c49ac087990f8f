/*
 * Persists the abstract width source as the object base's part followed by its version word; it
 * has no fields of its own.
 */
#include "fonts/GFontWidthSource.h"

#include "persist/MFieldIO.h"

GFontWidthSource::~GFontWidthSource() = default;

void GFontWidthSource::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
}

void GFontWidthSource::Restore(MFieldReader in) {
    in.ReadBase<MPersistentObject>(*this).Version(kVersion);
}
