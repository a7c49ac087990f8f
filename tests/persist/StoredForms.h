// Saving and restoring persistent objects in every form the tests compare: the graph on a
// binary file, an object's own fields on a file, and the graph on each virtual stream kind.
#pragma once

#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvEndianStream.h"
#include "kv/KvFactory.h"
#include "kv/kvstore.h"
#include "tests/kv/KvGraphFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The bytes that writeFieldsToFile puts on a file when it runs by itself.
inline std::string fieldsOnFile(const KvCollectable& object) {
    return savedToFile([&object](KvBinaryFile& file) { object.writeFieldsToFile(file); });
}

// storedByteCount must be exactly what a save writes: the on-disk store sizes its regions
// from it.
inline void expectCountsMatchSaves(const KvCollectable& object) {
    EXPECT_EQ(object.storedByteCount(), fieldsOnFile(object).size());
    EXPECT_EQ(object.graphStoredByteCount(), savedToFile(&object).size());
}

// expectCountsMatchSaves for every class registered with the factory, as the factory makes
// it (so that classes added later are checked without being named); answers how many.
inline int expectEveryRegisteredClassCountsItsSaves() {
    int checked = 0;
    for (uint32_t id = 1; id < KV_NO_CLASS_ID; ++id) {
        std::unique_ptr<KvCollectable> object(KvCreateFromFactory(KvClassId(id)));
        if (!object)
            continue; // not registered, or never made on its own
        ++checked;
        SCOPED_TRACE(testing::Message()
                     << "class " << id << " " << KvStringIDForClassId(KvClassId(id)).data());
        expectCountsMatchSaves(*object);
    }
    return checked;
}

// One virtual stream kind: saves a graph to bytes and restores one from bytes.
struct StreamKind {
    const char* name;
    std::string (*save)(const KvCollectable* object);
    KvCollectable* (*restore)(const std::string& bytes);
};

template <class Out, class In, int... Order>
StreamKind streamKind(const char* name) {
    return {name,
            [](const KvCollectable* object) {
                std::stringstream bytes;
                {
                    Out out(bytes, Order...);
                    KvSaveObjectToStream(out, object);
                }
                return bytes.str();
            },
            [](const std::string& bytes) {
                std::stringstream source(bytes);
                In in(source);
                KvCollectable* object = nullptr;
                EXPECT_TRUE(KvRestoreObjectFromStream(in, object));
                return object;
            }};
}

inline std::vector<StreamKind> allStreamKinds() {
    return {streamKind<KvAsciiOutputStream, KvAsciiInputStream>("text"),
            streamKind<KvBinaryOutputStream, KvBinaryInputStream>("binary"),
            streamKind<KvEndianOutputStream, KvEndianInputStream, KvEndianOutputStream::kBigEndian>(
                "endian")};
}

// A graph restored from a binary file holding the bytes.
inline KvCollectable* restoredFromBytes(const std::string& bytes) {
    KvCollectable* object = nullptr;
    restoredFromFile(bytes, object);
    return object;
}

// A graph saved on a binary file and restored from it.
template <class T>
std::unique_ptr<T> roundTrip(const T& object) {
    KvCollectable* restored = restoredFromBytes(savedToFile(&object));
    T* typed = dynamic_cast<T*>(restored);
    EXPECT_TRUE(typed != nullptr) << "restored as another class";
    if (!typed)
        delete restored;
    return std::unique_ptr<T>(typed);
}
