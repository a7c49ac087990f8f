// The class-name string of a collectable class, under which the factory also creates it
// and under which objects of classes with generated ids travel.
#pragma once

#include "kv/KvCString.h"

class KvStringID : public KvCString {
public:
    // "NoID": the name of no class.
    KvStringID() : KvCString(kNone) {}
    KvStringID(const char* text) : KvCString(text) {}
    // Shares the string's body.
    KvStringID(const KvCString& name) : KvCString(name) {}

    static constexpr char kNone[] = "NoID";
};
