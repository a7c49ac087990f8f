// The one process-wide factory: it creates a new, empty object of any registered class by
// class id or by class name, which is how a restore makes the objects it reads.
//
// Registering a class: declare its traits (id, name, kind) in its class body
// (kv/KvClassTraits.h, persist/MClassTraits.h) and put
//
//     KV_REGISTER_CLASS(GState);
//
// at namespace scope in its source file. The class is then registered during static
// initialisation, whatever the order in which source files initialise, with a create
// function that returns `new GState`, and unregistered at exit; a data class is entered
// into the set KvIsDataClass answers from. A class made in another way names its create
// function: KV_REGISTER_CLASS_WITH(GCountedPtr, &createNothing). A class with a generated
// id defines its kClassId as `const KvClassId X::kClassId = KvNewClassId();` above the
// registration in the same source file.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvCollectable.h"
#include "kv/KvSet.h"
#include "kv/KvStringID.h"

#include <type_traits>

// A set of entries, two per class; the set is private so that nothing else enters it.
class KvFactory : private KvSet {
public:
    // The entries of the factory's set: one keyed by class id, one keyed by class name for
    // each registered class.
    class Entry;
    class IdEntry;
    class NameEntry;

    KvFactory();
    // Deletes the entries.
    ~KvFactory() override;
    KvFactory(const KvFactory&) = delete;
    KvFactory& operator=(const KvFactory&) = delete;

    // The number of entries, and whether there are none.
    using KvSet::count;
    using KvSet::hasNone;

    // Enters the class under its id and under its name ("NoID" without one). A key that
    // is present already keeps its first registration.
    void addCreateFunction(KvCreateFunction create, KvClassId id);
    void addCreateFunction(KvCreateFunction create, KvClassId id, const KvStringID& name);
    // Removes the entry under the id, or under the name; the other entry stays.
    void removeCreateFunction(KvClassId id);
    void removeCreateFunction(const KvStringID& name);
    // The create function, or null.
    KvCreateFunction getCreateFunction(KvClassId id) const;
    KvCreateFunction getCreateFunction(const KvStringID& name) const;
    // A new object, or null when the class is not registered.
    KvCollectable* create(KvClassId id) const;
    KvCollectable* create(const KvStringID& name) const;
    // The name of a class id ("NoID" when not registered), the id of a name (0x8000).
    KvStringID stringIDOf(KvClassId id) const;
    KvClassId classIdOf(const KvStringID& name) const;

private:
    // read(entry) for the entry matching key, under the entry lock; none when absent.
    template <class Result, class Read>
    Result read(const Entry& key, Result none, Read reader) const;
    void remove(const Entry& key);

    // The name that look-up keys by class id carry. It lives as long as the factory, so
    // that a module unloaded and loaded again leaves nothing behind.
    const KvStringID unnamed_;
};

// The factory, made on first use.
KvFactory* KvTheFactory();
// Destroys the factory (the next registration makes a new one).
void KvDestroyFactory();

void KvRegisterClass(KvCreateFunction create, KvClassId id, const KvStringID& name);
// Registers under the name "No_KvStringID".
void KvAddToFactory(KvCreateFunction create, KvClassId id);
// Remove one entry each; the factory destroys itself, and the small-block cache is
// cleared, when the last entry is gone.
void KvUnregisterClassId(KvClassId id);
void KvUnregisterClassName(const KvStringID& name);

KvCollectable* KvCreateFromFactory(KvClassId id);
KvCollectable* KvCreateFromFactoryByName(const KvStringID& name);
KvStringID KvStringIDForClassId(KvClassId id);
KvClassId KvClassIdForStringID(const KvStringID& name);

// Whether the class of that id was registered as a data class (kv/KvClassTraits.h): one
// that outside data may make. The predicate for KvRestoreClassFilter (kv/kvstore.h).
bool KvIsDataClass(KvClassId id);

// The registration of one class for the life of the module: registers at construction,
// unregisters (id, then name) at destruction. KV_REGISTER_CLASS makes one.
class KvClassRegistration {
public:
    KvClassRegistration(KvCreateFunction create, KvClassId id, const char* name, KvClassKind kind);
    ~KvClassRegistration();
    KvClassRegistration(const KvClassRegistration&) = delete;
    KvClassRegistration& operator=(const KvClassRegistration&) = delete;

private:
    KvClassId id_;
    const char* name_;
    KvClassKind kind_;
};

template <class T>
KvCollectable* KvCreateDefault() {
    return new T;
}

#define KV_REGISTRATION_NAME2(line) kvClassRegistration_##line
#define KV_REGISTRATION_NAME(line) KV_REGISTRATION_NAME2(line)
// The class must declare its own traits: an inherited kind would make a class data by
// accident.
#define KV_REGISTER_CLASS_WITH(T, create)                                                          \
    static_assert(std::is_same_v<T::KvSelf, T>, #T " declares no class traits of its own");        \
    static const KvClassRegistration KV_REGISTRATION_NAME(__LINE__)(create, T::kClassId,           \
                                                                    T::kClassName, T::kClassKind)
#define KV_REGISTER_CLASS(T) KV_REGISTER_CLASS_WITH(T, &KvCreateDefault<T>)
