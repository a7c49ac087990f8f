// The base of the per-call printer identity that the driver entry builds for each call
// and by which the driver server finds the per-printer object it may reuse.
#pragma once

class GPrinterKeyBase {
public:
    GPrinterKeyBase() = default;
    GPrinterKeyBase(const GPrinterKeyBase&) = default;
    GPrinterKeyBase& operator=(const GPrinterKeyBase&) = default;
    virtual ~GPrinterKeyBase() = default;

    // Whether the other key names the same printer; a bare key matches none.
    virtual bool IsSame(const GPrinterKeyBase& other) const;
    // Whether the other key names the same driver.
    virtual bool IsSameDriver(const GPrinterKeyBase& other) const = 0;
};
