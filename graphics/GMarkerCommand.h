// What the command kinds without fields of their own share: a class id of their own, version
// word 1 as their whole part of the stored form, and equality by their base's test once the
// classes are the same. Self is the kind (which declares its class traits), Base the command
// class it derives from.
#pragma once

#include "graphics/GCommand.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <cstdint>

template <class Self, class Base = GCommand>
class GMarkerCommand : public Base {
    M_STORED_FORM(GMarkerCommand);

public:
    static constexpr uint32_t kVersion = 1;

    GMarkerCommand() = default;
    using Base::Base;
    GMarkerCommand(const GMarkerCommand& other) = default;
    GMarkerCommand& operator=(const GMarkerCommand&) = delete;

    // The same class and the base's test.
    bool IsSameContents(const MPersistentObject* other) const override {
        return SameClass(*this, other) && Base::IsSameContents(other);
    }

private:
    void Save(MFieldWriter out) const { out.WriteBase<Base>(*this).Version(kVersion); }
    // There are no fields to keep or take, so the word is read and not compared.
    void Restore(MFieldReader in) {
        ULONG version = 0;
        in.template ReadBase<Base>(*this).GetULong(version);
    }
};
