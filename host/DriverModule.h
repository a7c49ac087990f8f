// The module as the spooler and an application reach it: loaded by its file name beside the
// host, its exported calls found by name, and the printer a command names opened for them.
#pragma once

#include "host/Commands.h"
#include "platform/kernel/Kernel.h"
#include "platform/store/DriverUi.h"
#include "platform/ui/PropertySheet.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The exported calls, with the signatures the printer-driver interface gives them.
using DeviceCapabilitiesCall = DWORD(WINAPI*)(HANDLE, LPWSTR, WORD, void*, DEVMODEW*);
using DocumentPropertiesCall = LONG(WINAPI*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD);
using ConvertDevModeCall = BOOL(WINAPI*)(LPWSTR, DEVMODEW*, DEVMODEW*, LONG*, DWORD);
using PrinterEventCall = BOOL(WINAPI*)(LPWSTR, int, DWORD, LPARAM);
using DocumentEventCall = int(WINAPI*)(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID);
using PropertySheetsCall = LONG(WINAPI*)(PROPSHEETUI_INFO*, LPARAM);

// The module, loaded for the life of the object.
class DriverModule {
public:
    // Loads the module beside the host program; loaded() tells whether it did.
    DriverModule();
    ~DriverModule();
    DriverModule(const DriverModule&) = delete;
    DriverModule& operator=(const DriverModule&) = delete;

    bool loaded() const { return module_ != nullptr; }
    // Why the module is not loaded.
    const std::string& error() const { return error_; }
    // An exported call by name; null when the module lacks it.
    template <class Call>
    Call find(const char* name) const {
        return reinterpret_cast<Call>(GetProcAddress(module_, name));
    }

private:
    HMODULE module_ = nullptr;
    std::string error_;
};

// A printer of the machine's spooler, open for the life of the object.
class OpenedPrinter {
public:
    OpenedPrinter(const std::string& name, DWORD access);
    ~OpenedPrinter();
    OpenedPrinter(const OpenedPrinter&) = delete;
    OpenedPrinter& operator=(const OpenedPrinter&) = delete;

    HANDLE handle() const { return handle_; }
    // The spooler's name of the printer (the name given, in the spooler's case).
    std::u16string& name() { return name_; }
    // The driver's configuration file names the module: its calls serve the printer.
    bool servedByModule() const { return servedByModule_; }
    // The driver's data file, as its registration names it (empty when it cannot be had).
    const std::u16string& dataFile() const { return dataFile_; }

private:
    std::u16string name_;
    HANDLE handle_ = nullptr;
    bool servedByModule_ = false;
    std::u16string dataFile_;
};

// The Windows path of a file beside the host program.
std::u16string besideHost(const std::string& file);

// Opens the printer a command names and checks that this module serves it; the exit code of
// the failure, or kExitDone.
int openServedPrinter(const std::string& command, const std::string& name, DWORD access,
                      std::unique_ptr<OpenedPrinter>& printer);

// Runs calls of the module as one change of the machine's store, begun by the module's first
// write, so that calls that write nothing never wait for the store: what the module wrote is
// kept whole, or none of it when the store refused one of its writes (another process held it
// too long, say). Empty when the store kept all of it, else why not, naming the store.
std::string asOneChange(const std::function<void()>& calls);
// What a command says when the store refused what the module wrote, with why.
std::string notStored(const std::string& why);
// Why the driver cannot serve a printer from the data file (the driver's own judgement,
// which the host's pipeline layer gives): "its driver data file '/x/odd.dat' cannot be read:
// it is no regular file (a pipe)", "... is damaged: ..."; empty when the file serves.
std::string dataFileProblem(const std::u16string& dataFile);

// Fails the command for a printer whose driver answered nothing: "the driver cannot serve
// printer 'NAME': " and why, when its data file tells (it cannot be read, or it is damaged),
// else with what the command says otherwise.
int unservedPrinter(const std::string& command, const OpenedPrinter& printer,
                    const std::string& given, const std::string& otherwise);
