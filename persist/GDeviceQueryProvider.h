// The persistent base of the services that can ask a printer about itself (installed
// memory, trays, bins, finishing devices). Providers are registered by name with the
// driver's provider registry, which offers each query to the providers whose capability
// bits cover it.
//
// Stored form after the object base's part: version word 1.
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

class GDeviceQueryProvider : public MPersistentObject {
    M_ABSTRACT_CLASS(MPersistentObject, 952);
    M_STORED_FORM(GDeviceQueryProvider);

public:
    static constexpr uint32_t kVersion = 1;

    GDeviceQueryProvider();
    ~GDeviceQueryProvider() override;

    // 952, for a provider that names no class of its own.
    KvClassId classId() const override;
    // Never: providers are services, not values.
    bool IsSameContents(const MPersistentObject* other) const override;

    // A new query object for the request, or null; the base makes none. name is the name
    // the provider was registered under.
    virtual void* CreateQuery(void* request, const char* name, DWORD bits, void* argument);
    // Answers the request, or null when it does not; the base answers none.
    virtual void* HandleQuery(void* request, const char* name, DWORD bits, void* argument);
    // What the provider can do.
    virtual DWORD CapabilityMask() const = 0;
    // Whether it can serve all the bits given.
    virtual BOOL Supports(DWORD bits);

protected:
    GDeviceQueryProvider(const GDeviceQueryProvider& other) = default;
    GDeviceQueryProvider& operator=(const GDeviceQueryProvider& other) = default;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};
