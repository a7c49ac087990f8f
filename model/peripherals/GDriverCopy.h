// How the printer makes its own copy of an output driver or of the job-control writer handed
// to it: by the copy constructor of that class. Those classes live in the output layers, above
// the printer, and the element's visitor names them only as declared types; so each class
// installs its copy here when its layer loads, in its source file:
//
//     const GDriverCopyInstaller<GPostScript> kCopyInstaller;
//
// A driver object exists only where its class is linked, and with it its installation.
#pragma once

#include <atomic>

class MPersistentObject;

template <class Driver>
class GDriverCopy {
public:
    // Called with a driver, never with null.
    using Function = MPersistentObject* (*)(const Driver* driver);

    // Replaces the copy function (null: none); answers the one before.
    static Function Install(Function function) { return function_.exchange(function); }
    // A new copy of driver, which the caller owns; null for no driver, or when no copy
    // function is installed.
    static MPersistentObject* Make(const Driver* driver) {
        const Function function = function_.load();
        return driver && function ? function(driver) : nullptr;
    }

private:
    static inline std::atomic<Function> function_{nullptr};
};

// Installs the copy constructor of Driver, a complete class here, when it is constructed.
template <class Driver>
struct GDriverCopyInstaller {
    GDriverCopyInstaller() {
        GDriverCopy<Driver>::Install(
            [](const Driver* driver) -> MPersistentObject* { return new Driver(*driver); });
    }
};
