// The module exports its entry points and nothing else. The test holds for any number of
// entry points built so far: each name the built module exports must be on the list.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ModuleInfo.h"
#include "platform/kernel/WinPath.h"

#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// The list of entry points: one name a line, '#' starts a comment.
std::set<std::string> EntryPoints() {
    std::set<std::string> names;
    std::ifstream list(testBinaryDir() + "/TARNUI.exports.txt");
    for (std::string line; std::getline(list, line);) {
        line = line.substr(0, line.find('#'));
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        names.insert(line.substr(first, line.find_last_not_of(" \t\r") + 1 - first));
    }
    return names;
}

// The name a symbol has in the source: a C name as it is, a C++ function without its
// parameters ("GModalDialog::ModalDlgProc").
std::string SourceName(const std::string& symbol) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    if (!demangled)
        return symbol;
    std::string name = demangled;
    std::free(demangled);
    return name.substr(0, name.find('('));
}

TEST(ModuleExports, EveryExportIsAnEntryPoint) {
    const std::set<std::string> entryPoints = EntryPoints();
    ASSERT_TRUE(entryPoints.count("DllMain"))
        << "cannot read the list of entry points beside the module";
    EXPECT_TRUE(entryPoints.count("DrvDocumentPropertySheets"));
    EXPECT_TRUE(entryPoints.count("GModalDialog::ModalDlgProc"));

    HMODULE module =
        LoadLibraryW(platform::WinPath::fromPosix(testBinaryDir() + "/TARNUI.DLL").c_str());
    ASSERT_NE(module, nullptr) << platform::ModuleInfo::lastLoadError();
    const std::vector<std::string> exports = platform::ModuleInfo::exports(module);
    for (const std::string& symbol : exports)
        EXPECT_TRUE(entryPoints.count(SourceName(symbol))) << symbol << " is exported";
    // A listed entry point that the module has is exported.
    EXPECT_NE(std::find(exports.begin(), exports.end(), "DllMain"), exports.end());
    EXPECT_TRUE(FreeLibrary(module));
    // The module's keep-alive thread lets it go after a quiet round; the tests after this one
    // find it unloaded.
    for (DWORD waited = 0; GetModuleHandleA("TARNUI.DLL") && waited < 5000; waited += 10)
        Sleep(10);
}

TEST(ModuleExports, SourceNamesOfCAndCppSymbols) {
    EXPECT_EQ(SourceName("DrvDocumentEvent"), "DrvDocumentEvent");
    EXPECT_EQ(SourceName("_ZN12GModalDialog12ModalDlgProcEPvjmm"), "GModalDialog::ModalDlgProc");
}

} // namespace
