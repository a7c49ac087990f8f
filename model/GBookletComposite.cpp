#include "model/GBookletComposite.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(GBookletComposite);

GBookletComposite::GBookletComposite() : GOptionValueList(0, 0) {}

GBookletComposite::GBookletComposite(WORD ownerId, WORD auxiliary)
    : GOptionValueList(ownerId, auxiliary) {}

GBookletComposite* GBookletComposite::createSameKind() const { return new GBookletComposite; }

GBookletComposite* GBookletComposite::duplicate() const { return new GBookletComposite(*this); }

KvClassId GBookletComposite::classId() const { return kClassId; }

GBookletComposite::~GBookletComposite() = default;

bool GBookletComposite::IsClassId(KvClassId id) const {
    return id == kClassId || GOptionValueList::IsClassId(id);
}
