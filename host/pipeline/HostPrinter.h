// A printer of the host store opened with its driver, as the host's job commands (pipeline,
// render) run it in their own process: the driver's factory and driver server made, the
// printer opened, the settings an application gets from it (its current settings) and its
// job command builder looked up. What Open made goes when the object does, in the reverse
// order: the builder released, the printer closed, the server and the factory deleted.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <memory>
#include <string>

class GDeviceJobBuilder;
class GState;

namespace hostjob {

class HostPrinter {
public:
    HostPrinter() = default;
    HostPrinter(const HostPrinter&) = delete;
    HostPrinter& operator=(const HostPrinter&) = delete;
    ~HostPrinter();

    // Opens the printer of that name (UTF-8) with its driver: empty when it is open, else why
    // not, in words for the command's error line. Called once.
    std::string Open(const std::string& name);

    // The printer's name as the spooler knows it.
    const KvWString& Name() const { return name_; }
    // The current settings, the caller's from now on (null after the first call).
    std::unique_ptr<GState> TakeSettings() { return std::move(settings_); }
    // The job command builder, held until the object goes.
    GDeviceJobBuilder* Builder() const { return builder_; }

private:
    std::string OpenDriver();
    std::string ReadSettings();
    std::string FindBuilder();

    bool driverMade_ = false;
    HANDLE printer_ = nullptr;
    KvWString name_;
    std::unique_ptr<GState> settings_;
    GDeviceJobBuilder* builder_ = nullptr;
    DWORD builderCookie_ = 0;
};

} // namespace hostjob
