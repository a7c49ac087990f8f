// The on-disk store sizes the region of every object it spools from the object's
// storedByteCount, so a count short of what the save writes overwrites the next region.
// Every class the program registers with the factory is checked here, as the factory makes
// it: classes added later are checked without being named.
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

namespace {

TEST(EveryRegisteredClass, CountsExactlyTheBytesItsSaveWrites) {
    EXPECT_GE(expectEveryRegisteredClassCountsItsSaves(), 12)
        << "the classes of the settings model at least";
}

} // namespace
