// The class traits of the persistent classes (kv/KvClassTraits.h has the pattern): beside
// the identity and the copies, the IsClassId chain, true for the class's own id and every
// id its base answers.
//
//     M_CLASS(Class, Base, id, Data or Trusted);   a registered persistent class
//     M_ABSTRACT_CLASS(Base, id);                   an abstract one: its id and the chain
#pragma once

#include "kv/KvClassTraits.h"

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
