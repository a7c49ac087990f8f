#include "fonts/GFontWidthSource.h"

#include "persist/MFieldIO.h"

GFontWidthSource::~GFontWidthSource() = default;

uint32_t GFontWidthSource::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &GFontWidthSource::Save);
}

void GFontWidthSource::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void GFontWidthSource::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void GFontWidthSource::writeFieldsToStream(KvVirtualOutputStream& stream) const { Save(stream); }

void GFontWidthSource::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void GFontWidthSource::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
}

void GFontWidthSource::Restore(MFieldReader in) {
    in.ReadBase<MPersistentObject>(*this).Version(kVersion);
}
