/*
 * Keeps a configuration free of repeated members: AddChild drops an object whose contents equal a
 * member's and refuses the configuration itself. Other objects go to the composite base, and the
 * stored form adds only a version word.
 */
#include "model/GConfiguration.h"

#include "kv/KvFactory.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GConfiguration);

GConfiguration::GConfiguration(uint32_t key) : MPersistentComposite(key) {}

GConfiguration::~GConfiguration() = default;

void GConfiguration::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentComposite>(*this).Version(kVersion);
}

void GConfiguration::Restore(MFieldReader in) {
    ULONG version = 0;
    in.ReadBase<MPersistentComposite>(*this).GetULong(version);
}

void GConfiguration::AddChild(MPersistentObject* object) {
    // A configuration never holds itself.
    if (object == this)
        return;
    // Nested configurations skip the contents test, so equal ones may both be appended.
    if (object && object->classId() != kClassId) {
        const uint32_t count = ChildCount();
        for (uint32_t i = 0; i < count; ++i) {
            if (object->IsSameContents(ChildAt(i))) {
                // Released here: deleted unless others share it (or it is that member).
                const GCountedPtr refused(object);
                return;
            }
        }
    }
    MPersistentComposite::AddChild(object);
}
