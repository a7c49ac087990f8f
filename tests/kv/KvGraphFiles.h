// Helpers for the tests of saved object graphs: the bytes a save puts in a binary file,
// restoring from given bytes, and little-endian byte strings.
#pragma once

#include "kv/KvBinaryFile.h"
#include "kv/kvstore.h"
#include "tests/kv/KvStreamBytes.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The bytes a binary file receives from `save`.
inline std::string savedToFile(const std::function<void(KvBinaryFile&)>& save) {
    TempDir dir;
    {
        KvBinaryFile file(dir.file("graph").c_str(), "wb+");
        save(file);
    }
    return readWholeFile(dir.file("graph"));
}

inline std::string savedToFile(const KvCollectable* object) {
    return savedToFile([object](KvBinaryFile& file) { KvSaveObjectToFile(file, object); });
}

// Runs `restore` on a binary file holding the bytes.
inline void withFile(const std::string& bytes, const std::function<void(KvBinaryFile&)>& restore) {
    TempDir dir;
    writeWholeFile(dir.file("graph"), bytes);
    KvBinaryFile file(dir.file("graph").c_str(), "rb");
    restore(file);
}

// Restores one graph from the bytes.
inline bool restoredFromFile(const std::string& bytes, KvCollectable*& object) {
    bool read = false;
    withFile(bytes, [&](KvBinaryFile& file) { read = KvRestoreObjectFromFile(file, object); });
    return read;
}

inline std::string le32(uint32_t v) {
    return bytesOf({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

inline std::string le16(uint16_t v) { return bytesOf({v & 0xFF, v >> 8}); }

inline const std::string kMagicBytes = bytesOf({0x88, 0x88, 0x00, 0x00});

// A restore of its own around the code it runs, after which every object that restore
// made is deleted: the table deletes those that no collection kept, the rest go here.
class RestoredObjects {
public:
    RestoredObjects() = default;
    ~RestoredObjects() {
        scope_.table().dropUnowned();
        KvCollectable* object;
        for (uint32_t n = 1; n < scope_.table().count(); ++n) {
            if (scope_.table().objectAt(n, object))
                delete object;
        }
    }

private:
    KvRestoreTableScope scope_;
};
