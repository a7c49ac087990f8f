#include "platform/kernel/SystemRoot.h"

#include "platform/kernel/Unicode.h"
#include "platform/store/HostStore.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform {
namespace {

// The folder the stores in memory share, removed at exit.
class ProcessRoot {
public:
    ~ProcessRoot() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() {
        std::call_once(made_, [this] {
            std::error_code error;
            std::string pattern =
                (std::filesystem::temp_directory_path(error) / "tarn-root-XXXXXX").string();
            if (!error && ::mkdtemp(pattern.data()))
                path_ = pattern;
        });
        return path_;
    }

private:
    std::once_flag made_;
    std::string path_;
};

ProcessRoot& processRoot() {
    static ProcessRoot root;
    return root;
}

} // namespace

std::string systemRootFolder() {
    const std::string& storeFile = HostStore::current()->path();
    std::string root = storeFile.empty() ? processRoot().path() : storeFile + ".root";
    if (root.empty())
        return root;
    // The folders a new machine has are made where they are missing. One that cannot be made
    // (a file in its place, a folder that may not be written) leaves the root as it is: what is
    // looked for in it is then not found, for the system's reason, rather than looked for at
    // the file system's root.
    std::error_code ignored;
    std::filesystem::create_directories(
        std::filesystem::path(root) / "System32" / "Spool" / "Printers", ignored);
    return root;
}

size_t systemRootPrefix(std::u16string_view windowsPath) {
    static constexpr std::u16string_view kRoot = u"\\SystemRoot";
    if (windowsPath.size() < kRoot.size())
        return 0;
    std::u16string head(windowsPath.substr(0, kRoot.size()));
    if (head[0] == u'/')
        head[0] = u'\\';
    if (!Unicode::equalIgnoreCase(head, kRoot))
        return 0;
    if (windowsPath.size() > kRoot.size() && windowsPath[kRoot.size()] != u'\\' &&
        windowsPath[kRoot.size()] != u'/')
        return 0;
    return kRoot.size();
}

} // namespace platform
