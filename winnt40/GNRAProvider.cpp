/*
 * Fixed capability mask 0x10000; every capability query answers 0.
 */
#include "winnt40/GNRAProvider.h"

GNRAProvider::~GNRAProvider() = default;

DWORD GNRAProvider::CapabilityMask() const { return kCapabilities; }

BOOL GNRAProvider::HasCapabilities(DWORD) const { return 0; }
