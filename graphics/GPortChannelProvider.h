// The device-query provider that gives a job the output channel of its device: asked with a
// job command builder and a device name (a KvWString), it answers a new file channel on the
// port the spooler keeps for that printer, which the caller owns. A printer the spooler does
// not know, or one without a port, gets no answer.
//
// The host program and the tests register it (by making one); the module's attach
// does not, since the spooler, not the driver, delivers a real job.
#pragma once

#include "persist/GDeviceQueryProvider.h"

class GPortChannelProvider : public GDeviceQueryProvider {
public:
    static constexpr const char* kName = "port channels";

    // Registers with the process-wide registry while it lives.
    GPortChannelProvider();
    ~GPortChannelProvider() override;

    // A service, not a value: never made or copied as an object.
    GPortChannelProvider* createSameKind() const override { return nullptr; }
    GPortChannelProvider* duplicate() const override { return nullptr; }
    DWORD CapabilityMask() const override { return 0x1; }
    void* HandleQuery(void* request, const char* name, DWORD bits, void* argument) override;

private:
    bool registered_ = false;
};
