/*
 * Checks the fixed-length vector of pointers. It covers fill construction, copies that get their
 * own storage, length changes that keep the leading items while resize leaves new slots null, and
 * out-of-range indexes that report an error without writing outside the array.
 */
#include "kv/KvPtrVector.h"
#include "kv/KvUtility.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

namespace {

int a, b, c;

TEST(KvPtrVector, FillsCopiesAndChangesLength) {
    KvPtrVector v(3, &a);
    EXPECT_EQ(v.length(), 3u);
    EXPECT_EQ(v[2], &a);
    v[1] = &b;

    KvPtrVector copy(v);
    EXPECT_NE(copy.data(), v.data());
    EXPECT_EQ(copy[1], &b);

    v.setLength(5);
    EXPECT_EQ(v[0], &a);
    EXPECT_EQ(v[1], &b);
    v.setLength(2);
    EXPECT_EQ(v.length(), 2u);
    EXPECT_EQ(v[1], &b);

    v.fillWith(&c);
    // Slot 1 keeps the c that fillWith wrote, and the two slots that resize adds read as null.
    v.resize(4);
    EXPECT_EQ(v[1], &c);
    EXPECT_EQ(v[2], nullptr);
    EXPECT_EQ(v[3], nullptr);

    copy = v;
    EXPECT_EQ(copy.length(), 4u);
    EXPECT_EQ(copy[0], &c);
    assignToItself(copy);
    EXPECT_EQ(copy[0], &c);
}

TEST(KvPtrVector, IndexErrorsDoNotTouchOutsideTheArray) {
    KvErrorCapture capture;
    KvPtrVector v(2, &a);
    // Index 2 equals the length, so this reports INDEXERR and the write lands nowhere in the
    // array; both slots still hold a afterwards.
    v[2] = &b;
    EXPECT_EQ(capture.last(),
              "[INDEXERR] Illegal Index (2) for collection or string with 2 elements");
    EXPECT_EQ(static_cast<const KvPtrVector&>(v)[KV_NPOS], nullptr);
    EXPECT_EQ(capture.last(), "[NPOSINDEX] The value KV_NPOS cannot be used as an index.");
    EXPECT_TRUE(v.checkIndex(1));
    EXPECT_EQ(capture.count(), 2u);
    EXPECT_EQ(v[0], &a);
    EXPECT_EQ(v[1], &a);
}

} // namespace
