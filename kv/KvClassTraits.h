// What a registered class says about itself, in one line at the head of its class body:
//
//     class GTray : public GSheetHolder {
//         M_CLASS(GTray, GSheetHolder, 1001, Data);
//     public:
//         ...
//
// The line declares and defines what every registered class repeats and nothing else: its
// class id (kClassId), its class name (kClassName, the class's own name), its kind
// (kClassKind), classId, createSameKind (a new object by the default constructor) and
// duplicate (a copy by the copy constructor), keeping their covariant return types; the
// persistent classes add the IsClassId chain (persist/MClassTraits.h). A class that makes
// or copies itself in its own way uses the parts (KV_CLASS_IDENTITY and the others) and
// writes the rest.
//
// The kind says whether outside data may make objects of the class: a restore of data that
// comes from outside (a settings record, a file handed in) makes only data classes
// (KvRestoreClassFilter with KvIsDataClass, kv/kvstore.h), whatever classes the bytes name.
#pragma once

#include "kv/KvCollectable.h"

// The trailing static_assert takes the semicolon that follows the macro. The class name is a
// type here, which parentheses would not leave one.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KV_CLASS_IDENTITY(Class, id, kind)                                                         \
public:                                                                                            \
    using KvSelf = Class;                                                                          \
    static constexpr KvClassId kClassId = id;                                                      \
    [[maybe_unused]] static constexpr char kClassName[] = #Class;                                  \
    [[maybe_unused]] static constexpr KvClassKind kClassKind = KvClassKind::kind;                  \
    KvClassId classId() const override { return kClassId; }                                        \
    static_assert(true)

#define KV_CLASS_COPIES(Class)                                                                     \
public:                                                                                            \
    Class* createSameKind() const override { return new Class; }                                   \
    Class* duplicate() const override { return new Class(*this); }                                 \
    static_assert(true)

// A collectable class of the class library: identity and copies.
#define KV_CLASS(Class, id, kind)                                                                  \
    KV_CLASS_IDENTITY(Class, id, kind);                                                            \
    KV_CLASS_COPIES(Class)
// NOLINTEND(bugprone-macro-parentheses)
