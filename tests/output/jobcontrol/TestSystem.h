// The system as the job-control writer sees it, for tests and fuzz targets: a clock and a
// version record that the test sets, answered through the process's operating-system factory.
#pragma once

#include "model/GOsVersionInfo.h"
#include "winnt40/services/osfactry.h"

// The process's factory while it lives, answering the clock and the version from its fields.
// One at a time: a factory made replaces the one before.
class TestSystem : public GWinOSFactory {
public:
    HANDLE GetPrinterHandle(GPrinterContext&) override { return nullptr; }
    void GetStoreName(KvWString& name, GPrinterContext&) override { name = KvWString(); }
    BOOL GetTimeStamp(GTimeRecord& local, GTimeRecord& universal, SHORT& offset) override {
        ++clockReads;
        if (!clockAnswers)
            return 0;
        local = now;
        universal = now;
        offset = minutesEast;
        return 1;
    }
    void GetOsVersion(GOsVersionInfo& info) override {
        if (versionAnswers)
            info = version;
    }

    bool clockAnswers = false;
    GTimeRecord now{2004, 3, 7, 9, 5, 2, 0, 0};
    SHORT minutesEast = 60;
    int clockReads = 0;
    bool versionAnswers = true;
    GOsVersionInfo version{6, 0x40000, 1381};
};
