#include "model/GGraphicAttribute.h"

#include "persist/MFieldIO.h"

GGraphicAttribute::~GGraphicAttribute() = default;

uint32_t GGraphicAttribute::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &GGraphicAttribute::Save);
}

void GGraphicAttribute::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void GGraphicAttribute::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void GGraphicAttribute::writeFieldsToStream(KvVirtualOutputStream& stream) const { Save(stream); }

void GGraphicAttribute::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void GGraphicAttribute::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion);
}

// Every stored version of this part has the same form, so the word is not compared.
void GGraphicAttribute::Restore(MFieldReader in) {
    ULONG version = 0;
    in.ReadBase<MFlaggedObject>(*this).GetULong(version);
}
