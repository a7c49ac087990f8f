// Where a test program writes the pictures it leaves for a person to look at: a folder of the
// program's own beside the build that made it (build/asan/test-pictures/sheets_tests/ for
// build/asan/bin/tests/sheets_tests), never a fixed name in the system's temporary folder,
// where the runs of two builds, or of two people, write over each other's files.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace testpictures {

// The program's folder, made when it is first asked for.
inline const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::error_code ignored;
        const std::filesystem::path program =
            std::filesystem::read_symlink("/proc/self/exe", ignored);
        // The test programs lie in bin/tests of their build.
        std::filesystem::path build = program.parent_path();
        if (build.filename() == "tests" && build.parent_path().filename() == "bin")
            build = build.parent_path().parent_path();
        std::filesystem::path pictures = build / "test-pictures" / program.filename();
        std::filesystem::create_directories(pictures, ignored);
        return pictures;
    }();
    return folder;
}

// A file of that folder.
inline std::string File(const std::string& name) { return (Folder() / name).string(); }

} // namespace testpictures
