// What a device or a pipeline element has, as opposed to what the user chose: an ordered
// composite of description objects that does not repeat equal members. Every peripheral and
// every pipeline element owns one under key 198. It is no attribute: it carries no changed
// flag, and attribute composites refuse it.
//
// Stored form after the persistent composite's: version word 1, which a restore reads and
// does not compare.
#pragma once

#include "persist/MPersistentComposite.h"

#include <cstdint>

class GConfiguration : public MPersistentComposite {
    M_CLASS(GConfiguration, MPersistentComposite, 759, Data);
    M_STORED_FORM(GConfiguration);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, no members.
    GConfiguration() = default;
    explicit GConfiguration(uint32_t key);
    // Shares the members.
    GConfiguration(const GConfiguration& other) = default;
    GConfiguration& operator=(const GConfiguration& other) = default;

    ~GConfiguration() override;
    using MPersistentObject::AddChild;
    // Appends the object unless it has the contents of a member (then it is deleted, unless
    // others share it). A nested configuration is always appended, but never this one.
    void AddChild(MPersistentObject* object) override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};
