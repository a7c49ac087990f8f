// Small persistent classes for the tests of the on-disk store, registered with the factory
// so that the store can read them back.
#pragma once

#include "persist/MClassTraits.h"
#include "persist/MFieldIO.h"
#include "persist/MPersistentComposite.h"
#include "persist/MPersistentObject.h"
#include "tests/support/ValueLeafBase.h"

#include <cstdint>
#include <string>
#include <utility>

// A leaf with one 32-bit value of its own.
class StoreLeaf : public ValueLeafBase {
    KV_CLASS(StoreLeaf, 0x7E01, Trusted);

public:
    using ValueLeafBase::ValueLeafBase;
};

// A composite class of its own, so that a taken-back composite shows its class was kept.
class StoreGroup : public MPersistentComposite {
    KV_CLASS(StoreGroup, 0x7E02, Trusted);

public:
    using MPersistentComposite::MPersistentComposite;
};

// A leaf of as many bytes as a test wants, as a page's bitmap is: the object base's part,
// version 1, the length, then the bytes.
class StoreBlob : public MPersistentObject {
    M_CLASS(StoreBlob, MPersistentObject, 0x7E05, Trusted);
    M_STORED_FORM(StoreBlob);

public:
    StoreBlob() = default;
    StoreBlob(uint32_t key, std::string initial)
        : MPersistentObject(key), bytes(std::move(initial)) {}

    std::string bytes;

private:
    static constexpr ULONG kMostBytes = 64u << 20;

    void Save(MFieldWriter out) const {
        out.WriteBase<MPersistentObject>(*this).Version(1).PutULong(ULONG(bytes.size()));
        out.PutChars(bytes.data(), uint32_t(bytes.size()));
    }
    void Restore(MFieldReader in) {
        ULONG n = 0;
        if (!in.ReadBase<MPersistentObject>(*this).Version(1) || !in.GetULong(n) || n > kMostBytes)
            return;
        bytes.resize(n);
        in.GetChars(bytes.data(), n);
    }
};
