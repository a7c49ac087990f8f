#include "output/vql/GVql5e.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "model/GDriverCopy.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GVql5e);

namespace {

const GDriverCopyInstaller<GVql5e> kCopyInstaller;

} // namespace

GVql5e::GVql5e() = default;

GVql5e::GVql5e(uint32_t key) : GPdlPeripheral(key) {}

GVql5e::GVql5e(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
               const ULONG& addOnKey, LONG languageKind, LONG addOnMode)
    : GPdlPeripheral(name, state, configuration, key, addOnKey, languageKind, addOnMode) {}

GVql5e::GVql5e(const GVql5e& other)
    : GPdlPeripheral(other), stateWord_(other.stateWord_), xResolution_(other.xResolution_),
      yResolution_(other.yResolution_), modeA_(other.modeA_), modeB_(other.modeB_) {}

GVql5e::~GVql5e() = default;

uint32_t GVql5e::storedByteCount() const { return MFieldWriter::CountOf(*this, &GVql5e::Save); }

void GVql5e::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void GVql5e::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void GVql5e::writeFieldsToStream(KvVirtualOutputStream& stream) const { Save(stream); }

void GVql5e::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void GVql5e::Save(MFieldWriter out) const {
    out.WriteBase<GPdlPeripheral>(*this).Version(kVersion);
    out.PutShort(stateWord_).PutUShort(pendingError_).PutLong(outputOk_);
    out.PutUShort(xResolution_).PutUShort(yResolution_).PutLong(modeA_).PutLong(modeB_);
}

void GVql5e::Restore(MFieldReader in) {
    if (!in.ReadBase<GPdlPeripheral>(*this).Version(kVersion))
        return;
    in.GetShort(stateWord_);
    in.GetUShort(pendingError_);
    in.GetLong(outputOk_);
    in.GetUShort(xResolution_);
    in.GetUShort(yResolution_);
    in.GetLong(modeA_);
    in.GetLong(modeB_);
}

bool GVql5e::IsSameContents(const MPersistentObject* other) const {
    const auto* driver = dynamic_cast<const GVql5e*>(other);
    return driver && other->classId() == classId() && GPdlPeripheral::IsSameContents(other) &&
           stateWord_ == driver->stateWord_ && modeA_ == driver->modeA_ && modeB_ == driver->modeB_;
}

WORD GVql5e::Apply(GAttributeVisitor* visitor) {
    auto* elements = dynamic_cast<GCommandVisitor*>(visitor);
    return elements ? elements->VisitVql5e(this) : 0;
}
