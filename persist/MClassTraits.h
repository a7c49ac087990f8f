// The class traits of the persistent classes (kv/KvClassTraits.h has the pattern): beside
// the identity and the copies, the IsClassId chain, true for the class's own id and every
// id its base answers.
//
//     M_CLASS(Class, Base, id, Data or Trusted);   a registered persistent class
//     M_ABSTRACT_CLASS(Base, id);                   an abstract one: its id and the chain
//
// A class that describes its stored form once, in its own Save(MFieldWriter) const and
// Restore(MFieldReader) (persist/MPersistentObject.h has the pattern), states so in a second
// line, which makes the five operations of the stored form from that description:
//
//     M_STORED_FORM(Class);        storedByteCount, the two reads and the two writes
//     M_STORED_FORM_READ(Class);   storedByteCount and the two reads, for a class whose
//                                  writes take a step of their own beside Save
//
// The byte count is what Save writes on a file, so it cannot drift from the save.
#pragma once

#include "kv/KvClassTraits.h"
#include "persist/MFieldIO.h"

#include <cstdint>

#define M_CLASS_CHAIN(Base)                                                                        \
public:                                                                                            \
    bool IsClassId(KvClassId id) const override { return id == kClassId || Base::IsClassId(id); }  \
    static_assert(true)

#define M_CLASS(Class, Base, id, kind)                                                             \
    KV_CLASS(Class, id, kind);                                                                     \
    M_CLASS_CHAIN(Base)

#define M_ABSTRACT_CLASS(Base, id)                                                                 \
public:                                                                                            \
    static constexpr KvClassId kClassId = id;                                                      \
    M_CLASS_CHAIN(Base)

// The class name is a type here, which parentheses would not leave one.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define M_STORED_FORM_READ(Class)                                                                  \
public:                                                                                            \
    uint32_t storedByteCount() const override {                                                    \
        return MFieldWriter::CountOf(*this, &Class::Save);                                         \
    }                                                                                              \
    void readFieldsFromStream(KvVirtualInputStream& stream) override { Restore(stream); }          \
    void readFieldsFromFile(KvBinaryFile& file) override { Restore(file); }                        \
    static_assert(true)

#define M_STORED_FORM(Class)                                                                       \
    M_STORED_FORM_READ(Class);                                                                     \
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override { Save(stream); }       \
    void writeFieldsToFile(KvBinaryFile& file) const override { Save(file); }                      \
    static_assert(true)
// NOLINTEND(bugprone-macro-parentheses)
