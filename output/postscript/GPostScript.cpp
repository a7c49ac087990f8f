#include "output/postscript/GPostScript.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "model/GDriverCopy.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GPostScript);

namespace {

const GDriverCopyInstaller<GPostScript> kCopyInstaller;

} // namespace

GPostScript::GPostScript() = default;

GPostScript::GPostScript(uint32_t key) : GPdlPeripheral(key) {}

GPostScript::GPostScript(const KvCString& name, GState* state, GConfiguration* configuration,
                         uint32_t key, const ULONG& addOnKey, LONG languageKind, LONG addOnMode)
    : GPdlPeripheral(name, state, configuration, key, addOnKey, languageKind, addOnMode) {}

GPostScript::GPostScript(const GPostScript& other)
    : GPdlPeripheral(other), driverWord_(other.driverWord_), xResolution_(other.xResolution_),
      yResolution_(other.yResolution_), processColour_(other.processColour_) {}

GPostScript::~GPostScript() = default;

uint32_t GPostScript::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &GPostScript::Save);
}

void GPostScript::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void GPostScript::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void GPostScript::writeFieldsToStream(KvVirtualOutputStream& stream) const { Save(stream); }

void GPostScript::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void GPostScript::Save(MFieldWriter out) const {
    out.WriteBase<GPdlPeripheral>(*this).Version(kVersion);
    out.PutShort(driverWord_).PutUShort(sinkError_).PutLong(writingEnabled_);
    out.PutUShort(xResolution_).PutUShort(yResolution_).PutLong(processColour_);
}

void GPostScript::Restore(MFieldReader in) {
    if (!in.ReadBase<GPdlPeripheral>(*this).Version(kVersion))
        return;
    in.GetShort(driverWord_);
    in.GetUShort(sinkError_);
    in.GetLong(writingEnabled_);
    in.GetUShort(xResolution_);
    in.GetUShort(yResolution_);
    in.GetLong(processColour_);
}

bool GPostScript::IsSameContents(const MPersistentObject* other) const {
    const auto* driver = dynamic_cast<const GPostScript*>(other);
    return driver && other->classId() == classId() && GPdlPeripheral::IsSameContents(other) &&
           driverWord_ == driver->driverWord_ && sinkError_ == driver->sinkError_ &&
           writingEnabled_ == driver->writingEnabled_ && xResolution_ == driver->xResolution_ &&
           yResolution_ == driver->yResolution_ && processColour_ == driver->processColour_;
}

WORD GPostScript::Apply(GAttributeVisitor* visitor) {
    auto* elements = dynamic_cast<GCommandVisitor*>(visitor);
    return elements ? elements->VisitPostScript(this) : 0;
}
