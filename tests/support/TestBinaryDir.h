// The folder of the running test program, where the build puts the host program, the module,
// the libraries the tests load and the reference printer's data files beside it. It is read
// from the running program rather than compiled in, so that the tests' objects do not depend
// on where the clone lies and a clone elsewhere reuses what another compiled.
#pragma once

#include <filesystem>
#include <string>

inline const std::string& testBinaryDir() {
    static const std::string folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    return folder;
}
