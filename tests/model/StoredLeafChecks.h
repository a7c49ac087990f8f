// The checks every stored leaf of the model passes: its fields stored byte for byte after its
// base part and version word, a byte count equal to what its save writes, and a round trip
// through a file and each stream kind.
#pragma once

#include "persist/MPersistentObject.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// sample comes back through a file as a T with the same contents and serial number, and
// through each stream kind as an equal object.
template <class T>
void expectRoundTrips(const T& sample) {
    std::unique_ptr<T> restored = roundTrip(sample);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsSameContents(&sample));
    EXPECT_EQ(restored->SerialNumber(), sample.SerialNumber());
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&sample)));
        EXPECT_TRUE(sample.equals(back.get())) << kind.name;
    }
}

// sample's own stored form is basePart, version 1, then ownFields.
inline void expectStoredForm(const MPersistentObject& sample, const std::string& basePart,
                             const std::string& ownFields) {
    EXPECT_EQ(fieldsOnFile(sample), basePart + le32(1) + ownFields);
    expectCountsMatchSaves(sample);
    expectRoundTrips(sample);
}

// Restoring bytes into a default object of sample's class leaves its own fields as the
// default has them: another version, or the fields cut short.
inline void expectOwnFieldsKeptOn(const MPersistentObject& sample, const std::string& bytes) {
    std::unique_ptr<MPersistentObject> target(sample.createSameKind());
    std::unique_ptr<MPersistentObject> untouched(sample.createSameKind());
    withFile(bytes, [&target](KvBinaryFile& file) { target->readFieldsFromFile(file); });
    EXPECT_EQ(target->Key(), sample.Key()) << "the base part is read";
    untouched->SetKey(sample.Key());
    EXPECT_TRUE(target->IsSameContents(untouched.get()));
}

inline void expectOwnFieldsKeptOnOtherVersionOrShortInput(const MPersistentObject& sample,
                                                          const std::string& basePart,
                                                          const std::string& ownFields) {
    expectOwnFieldsKeptOn(sample, basePart + le32(2) + ownFields);
    expectOwnFieldsKeptOn(sample, basePart + le32(1) + ownFields.substr(0, ownFields.size() - 1));
}
