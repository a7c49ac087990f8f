#include "output/jobcontrol/GZKM.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "model/GDriverCopy.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GZKM);

namespace {

const GDriverCopyInstaller<GZKM> kCopyInstaller;

} // namespace

GZKM::GZKM() = default;

GZKM::GZKM(uint32_t key) : GPeripheralComposite(key) {}

GZKM::GZKM(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
           const ULONG& addOnKey, LONG languageKind, LONG addOnMode)
    : GPeripheralComposite(name, state, configuration, key, addOnKey, languageKind, addOnMode) {}

GZKM::GZKM(const GZKM& other)
    : GPeripheralComposite(other), mediaState_(other.mediaState_), jobName_(other.jobName_) {}

GZKM::~GZKM() = default;

uint32_t GZKM::storedByteCount() const { return MFieldWriter::CountOf(*this, &GZKM::Save); }

void GZKM::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void GZKM::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void GZKM::writeFieldsToStream(KvVirtualOutputStream& stream) const { Save(stream); }

void GZKM::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void GZKM::Save(MFieldWriter out) const {
    out.WriteBase<GPeripheralComposite>(*this).Version(kVersion);
    out.PutObject(&mediaState_).PutString(jobName_);
}

void GZKM::Restore(MFieldReader in) {
    if (!in.ReadBase<GPeripheralComposite>(*this).Version(kVersion))
        return;
    in.GetInto(mediaState_);
    in.GetString(jobName_);
}

WORD GZKM::Apply(GAttributeVisitor* visitor) {
    auto* elements = dynamic_cast<GCommandVisitor*>(visitor);
    return elements ? elements->VisitZKM(this) : 0;
}
