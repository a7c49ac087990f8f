#include "model/GOptMediaComposite.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(GOptMediaComposite);

GOptMediaComposite::GOptMediaComposite() : GOptionValueList(0, 0) {}

GOptMediaComposite::GOptMediaComposite(WORD ownerId, WORD auxiliary)
    : GOptionValueList(ownerId, auxiliary) {}

GOptMediaComposite* GOptMediaComposite::createSameKind() const { return new GOptMediaComposite; }

GOptMediaComposite* GOptMediaComposite::duplicate() const { return new GOptMediaComposite(*this); }

KvClassId GOptMediaComposite::classId() const { return kClassId; }

GOptMediaComposite::~GOptMediaComposite() = default;

bool GOptMediaComposite::IsClassId(KvClassId id) const {
    return id == kClassId || GOptionValueList::IsClassId(id);
}
