#include "winnt40/GNRAProvider.h"

GNRAProvider::~GNRAProvider() = default;

GNRAProvider* GNRAProvider::createSameKind() const { return new GNRAProvider; }

GNRAProvider* GNRAProvider::duplicate() const { return new GNRAProvider(*this); }

KvClassId GNRAProvider::classId() const { return kClassId; }

bool GNRAProvider::IsClassId(KvClassId id) const {
    return id == kClassId || GDeviceQueryProvider::IsClassId(id);
}

DWORD GNRAProvider::CapabilityMask() const { return kCapabilities; }

BOOL GNRAProvider::HasCapabilities(DWORD) const { return 0; }
