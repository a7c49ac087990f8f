// The registry-agent provider: the device-query provider through which the driver asks the
// registry agent (a separate program that talks to networked printers) to refresh a
// printer's values in its data. The library entry registers one under "TarnNRA 1.0". Here
// the provider as the registry sees it: its capability (the high-bit list only) and its
// answers; until it can reach the agent, it serves nothing.
#pragma once

#include "persist/GDeviceQueryProvider.h"

class GNRAProvider : public GDeviceQueryProvider {
    M_CLASS(GNRAProvider, GDeviceQueryProvider, 957, Trusted);

public:
    static constexpr DWORD kCapabilities = 0x10000;

    GNRAProvider() = default;
    ~GNRAProvider() override;

    DWORD CapabilityMask() const override;
    // Whether the agent can be asked now: not yet.
    BOOL HasCapabilities(DWORD bits) const override;

protected:
    GNRAProvider(const GNRAProvider& other) = default;
};
