// The mini-installer client: at a printer's setup the driver hands the printer to its sibling
// library QUOMINST.DLL, which lies in the driver's directory, and tells it to stop when the
// client goes. The library is loaded only behind the update-request gate. Both entry points
// are given the printer handle when the client has one, else the printer's name.
#pragma once

#include "winnt40/services/GUpdateRequestGate.h"

using MiniInstallerProc = LONG(WINAPI*)(HANDLE printer, LPCWSTR printerName, DWORD flag);

class GMiniInstallerClient : public GUpdateRequestGate {
public:
    static constexpr const char16_t* kLibrary = u"QUOMINST.DLL";

    // Loads and starts the library, when the gate allows it.
    GMiniInstallerClient(const KvWString& printerName, HANDLE printer);
    // Stops the library when loaded.
    ~GMiniInstallerClient() override;

    // The start function's answer, or -1 without one.
    LONG Start() override { return Initialize(); }
    virtual LONG Initialize();
    // The stop function's answer, or -1 without the library or the function; the library is
    // freed in every case.
    virtual LONG Kill();

private:
    LONG Call(MiniInstallerProc entry);

    MiniInstallerProc initialize_ = nullptr;
    MiniInstallerProc kill_ = nullptr;
};
