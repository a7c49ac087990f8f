// Resource mappings tie together three identities of one selectable item, such as a paper
// source or a media kind: the 16-bit id by which the operating system and applications know
// it (external), the 16-bit id by which the device and the settings model know it
// (internal), and the string resource id of its display name. GResourceMapping is one such
// triple; GResourceMappingList holds them in insertion order, refuses a second member with
// the same internal id or the same string id, and translates ids in both directions.
//
// Stored forms: GResourceMapping after the object base's part: version word 1, the string
// id (32 bits), the external id (16 bits unsigned), the internal id (16 bits signed).
// GResourceMappingList after the persistent composite's: version word 1, which a restore
// reads and does not compare.
#pragma once

#include "persist/MPersistentComposite.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GResourceMapping : public MPersistentObject {
    M_CLASS(GResourceMapping, MPersistentObject, 1004, Data);
    M_STORED_FORM(GResourceMapping);

public:
    static constexpr uint32_t kVersion = 1;
    // The string id of an item without a display name.
    static constexpr DWORD kNoString = 0x0FFFFFFF;

    // Key 0, no display name, both ids 0.
    GResourceMapping() = default;
    GResourceMapping(DWORD stringId, WORD externalId, SHORT internalId, uint32_t key = 0);
    GResourceMapping(const GResourceMapping& other) = default;
    // Key, serial number and the three ids.
    GResourceMapping& operator=(const GResourceMapping& other) = default;

    ~GResourceMapping() override;
    // The same class, equal keys and the same three ids.
    bool IsSameContents(const MPersistentObject* other) const override;

    DWORD GetStringId() const { return stringId_; }
    WORD GetExternalId() const { return externalId_; }
    SHORT GetInternalId() const { return internalId_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    DWORD stringId_ = kNoString;
    WORD externalId_ = 0;
    SHORT internalId_ = 0;
};

class GResourceMappingList : public MPersistentComposite {
    M_CLASS(GResourceMappingList, MPersistentComposite, 1005, Data);
    M_STORED_FORM(GResourceMappingList);

public:
    static constexpr uint32_t kVersion = 1;

    // The key given (0 by default), no members.
    explicit GResourceMappingList(uint32_t key = 0);
    // Shares the members.
    GResourceMappingList(const GResourceMappingList& other) = default;
    GResourceMappingList& operator=(const GResourceMappingList& other) = default;

    ~GResourceMappingList() override;
    using MPersistentObject::AddChild;
    using MPersistentObject::AddFirstChild;
    // Nothing: members enter only through AddMapping or a restore, and the object stays the
    // caller's.
    void AddChild(MPersistentObject* object) override;
    void AddFirstChild(MPersistentObject* object) override;
    // A new list with the key and a CloneTree of each member, in order: every member the
    // list holds, a restored one's other objects and repeated ids too, so that the copy
    // saves what the list saves. The caller owns it.
    GResourceMappingList* CloneTree() const override;

    // What AddMapping never lets in: a member that is no mapping, or two members of one
    // internal id or one string id, of which a translation would find only the first.
    std::string RestoredDamage() const override;

    // Appends the mapping, which the list then holds, and answers true; false, with the
    // mapping left to the caller, when a member has its internal id or its string id (two
    // mappings without a display name share kNoString).
    [[nodiscard]] bool AddMapping(GResourceMapping* mapping);
    // The same, deleting a mapping that is refused.
    bool AddMapping(std::unique_ptr<GResourceMapping> mapping);
    // AddMapping of each in turn, deleting those refused, in time linear in the members and
    // the mappings: answers how many were added.
    uint32_t AddMappings(std::vector<std::unique_ptr<GResourceMapping>> mappings);
    // The first member with that id, or null; the list keeps it.
    GResourceMapping* FindByExternalId(WORD externalId) const;
    GResourceMapping* FindByInternalId(SHORT internalId) const;
    GResourceMapping* FindByStringId(DWORD stringId) const;
    // Removes and deletes the member the find of the same id finds (a member others share
    // stays with them): true when there was one.
    bool RemoveByExternalId(WORD externalId);
    bool RemoveByInternalId(SHORT internalId);
    bool RemoveByStringId(DWORD stringId);

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    // The first member that is a mapping for which matches holds, or null.
    template <class Matches>
    GResourceMapping* FindMapping(Matches matches) const;
    template <class Matches>
    bool RemoveMapping(Matches matches);
};
