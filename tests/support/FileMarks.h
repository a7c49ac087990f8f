// The marks a file or folder carries besides its bytes (extended attributes of the user's), by
// which the program tells what it made: a test gives a file it makes by hand the marks of one
// the program made, as a copy that keeps them does (cp --preserve=xattr).
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/xattr.h>

// Whether the file system of the folder keeps marks of the user's.
inline bool KeepsMarks(const std::string& folder) {
    return ::setxattr(folder.c_str(), "user.tarn-test", "1", 1, 0) == 0 &&
           ::removexattr(folder.c_str(), "user.tarn-test") == 0;
}

// Gives the file or folder `to` the marks of the user's that `from` carries: false when from
// carries none, or they cannot be given.
inline bool CopyMarks(const std::string& from, const std::string& to) {
    char names[4096];
    const ssize_t listed = ::listxattr(from.c_str(), names, sizeof names);
    bool copied = false;
    for (const char* name = names; listed > 0 && name < names + listed;
         name += std::strlen(name) + 1) {
        if (std::string_view(name).rfind("user.", 0) != 0)
            continue;
        char value[1024];
        const ssize_t size = ::getxattr(from.c_str(), name, value, sizeof value);
        if (size < 0 || ::setxattr(to.c_str(), name, value, size_t(size), 0) != 0)
            return false;
        copied = true;
    }
    return copied;
}
