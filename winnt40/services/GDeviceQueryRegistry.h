// The process-wide registry of device-query providers: the services that can ask a printer
// about itself are registered here by name, and the rest of the system asks the registry,
// never a provider directly. The driver entry registers its providers when the library is
// attached and unregisters them at detach; queries run on the callers' threads.
//
// A provider stands in list A when its capability mask has any of the low 16 bits, in list
// B when it has any of the high 16 bits, in both when it has both. Queries by low bits go
// to HandleQuery of list A, queries by high bits to CreateQuery of list B, each in
// registration order.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <vector>

class GDeviceQueryProvider;

class GDeviceQueryRegistry {
public:
    static GDeviceQueryRegistry& Instance();

    GDeviceQueryRegistry() = default;
    GDeviceQueryRegistry(const GDeviceQueryRegistry&) = delete;
    GDeviceQueryRegistry& operator=(const GDeviceQueryRegistry&) = delete;

    // 1 when the name is registered already (nothing changes), else 0: the provider, which
    // the registry does not own, is added under a copy of the name.
    int Register(GDeviceQueryProvider* provider, const char* name);
    // Removes the name from both lists.
    void Unregister(const char* name);

    // Offers the request to each provider of list A whose mask holds every requested bit:
    // the first non-null answer of HandleQuery, or null.
    void* Query(void* request, void* argument, DWORD bits);
    // The same over list B with CreateQuery.
    void* QueryByHighBits(void* request, void* argument, DWORD bits);
    // The providers that can serve the bits now: those of list A when bits has low bits,
    // plus those of list B when it has high bits.
    DWORD CountSupporting(DWORD bits);
    // The provider registered under the name (list A first), or null.
    GDeviceQueryProvider* Find(const char* name) const;

private:
    struct Entry {
        KvCString name;
        GDeviceQueryProvider* provider;
    };
    static const Entry* Find(const std::vector<Entry>& list, const char* name);

    std::vector<Entry> byLowBits_;
    std::vector<Entry> byHighBits_;
};

// The kind of port a port name names (letters in any case): 5 a network share ("\\..."),
// 3 a parallel port ("lpt" with one digit and an optional ':'), 4 a serial port ("com"
// likewise), 2 "file:", 1 any other name ending in ':', else 0.
DWORD ClassifyPortName(const KvWString& portName);
