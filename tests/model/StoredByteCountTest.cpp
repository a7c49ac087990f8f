// The on-disk store sizes the region of every object it spools from the object's
// storedByteCount, so a count short of what the save writes overwrites the next region.
// Every class the program registers with the factory is checked here, as the factory makes
// it: classes added later are checked without being named.
#include "kv/KvFactory.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(EveryRegisteredClass, CountsExactlyTheBytesItsSaveWrites) {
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
    EXPECT_GE(checked, 12) << "the classes of the settings model at least";
}

} // namespace
