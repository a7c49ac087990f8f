// A job of a printer of the host store, set up as an application's print job finds the
// printer: the driver's factory and server made in the host's process, the printer opened,
// the settings read by the driver from the printer's default record (or from a record the
// caller hands in, as an application hands in the record its user chose), the caller's
// changes made to them, and the concrete job command builder of the printer. Like the
// module's library entry, it reads text in the machine's code page (the runtime's character
// locale) while it lives. What it opened goes back in reverse order when the object goes.
#pragma once

#include "host/pipeline/JobSettings.h"

#include <memory>
#include <string>
#include <vector>

class GDeviceJobBuilder;
class GJobCommandBuilder;
class GState;

namespace hostjob {

// What the element whose failure ended the job met, when it told: "cannot write 'FILE':
// REASON" (a page file of a spooling filter on a full disk, say); empty when it did not.
std::string FileFailureText(const GJobCommandBuilder& builder);

// Removes the spool folders, with their files, that jobs of processes ended outright (a
// kill, a crash) left in the temporary folders of the store's printers. Opening a job does it
// first.
void RemoveSpoolLeftovers();

// The host's exit codes (host/Commands.h, which this layer does not see).
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

class HostJob {
public:
    HostJob() = default;
    ~HostJob();
    HostJob(const HostJob&) = delete;
    HostJob& operator=(const HostJob&) = delete;

    // Sets the job up for the printer: kDone, or kFailed (a printer or driver that cannot be
    // had) or kUsage (a change the settings refuse) with the reason in problem. A null record
    // stands for the printer's default record.
    int Open(const std::string& printer, const std::vector<uint8_t>* record,
             const std::vector<Assignment>& changes, std::string& problem);

    GDeviceJobBuilder& Builder() { return *builder_; }
    // The job's settings until the builder takes them.
    GState& Settings() { return *settings_; }
    // Hands the settings to the builder for the job.
    void HandOverSettings();

private:
    // The runtime's character locale before the job, given back at its end.
    std::string runtimeLocale_;
    bool ownsFactory_ = false;
    bool ownsServer_ = false;
    void* printer_ = nullptr;
    std::unique_ptr<GState> settings_;
    GDeviceJobBuilder* builder_ = nullptr;
    uint32_t builderCookie_ = 0;
};

} // namespace hostjob
