/*
 * Stores a registry request descriptor of value name, number and data, saved after the persistent
 * base and version 1 and restored only when base and version read back.
 */
#include "model/GWBLDescriptor.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GWBLDescriptor);

GWBLDescriptor::GWBLDescriptor() = default;

GWBLDescriptor::GWBLDescriptor(const KvWString& valueName, LONG number)
    : valueName_(valueName), number_(number) {}

GWBLDescriptor::~GWBLDescriptor() = default;

// classId is checked before the static_cast, so a null or foreign object answers false.
bool GWBLDescriptor::IsSameContents(const MPersistentObject* other) const {
    return other && other->classId() == classId() && MPersistentObject::IsSameContents(other) &&
           static_cast<const GWBLDescriptor*>(other)->valueName_ == valueName_;
}

// --- Stored form ----------------------------------------------------------------------------

void GWBLDescriptor::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutString(valueName_)
        .PutLong(number_)
        .PutString(data_);
}

void GWBLDescriptor::Restore(MFieldReader in) {
    // Fields are read in the order Save writes them.
    if (in.ReadBase<MPersistentObject>(*this).Version(kVersion)) {
        in.GetString(valueName_);
        in.GetLong(number_);
        in.GetString(data_);
    }
}
