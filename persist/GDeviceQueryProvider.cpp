/*
 * Gives the provider base its defaults: it makes and answers no query, is never the same as
 * another object, checks requested bits against the subclass's CapabilityMask, and stores only the
 * object base and its version word.
 */
#include "persist/GDeviceQueryProvider.h"

#include "persist/MFieldIO.h"

GDeviceQueryProvider::GDeviceQueryProvider() = default;

GDeviceQueryProvider::~GDeviceQueryProvider() = default;

KvClassId GDeviceQueryProvider::classId() const { return kClassId; }

bool GDeviceQueryProvider::IsSameContents(const MPersistentObject*) const { return false; }

void* GDeviceQueryProvider::CreateQuery(void*, const char*, DWORD, void*) { return nullptr; }

void* GDeviceQueryProvider::HandleQuery(void*, const char*, DWORD, void*) { return nullptr; }

// Example: a mask of 0110 supports 0010 but not 0011, since 0110 & 0011 is 0010; zero bits are
// always supported.
BOOL GDeviceQueryProvider::Supports(DWORD bits) { return (CapabilityMask() & bits) == bits; }

// --- Stored form ----------------------------------------------------------------------------

void GDeviceQueryProvider::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
}

void GDeviceQueryProvider::Restore(MFieldReader in) {
    in.ReadBase<MPersistentObject>(*this).Version(kVersion);
}
