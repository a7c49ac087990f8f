// A command that stands for an ordered list of commands: a page a spooling filter collected,
// a command with the pass-through commands extensions put around it, any batch sent down the
// pipeline as one unit. A pipeline element never dispatches the composite itself: it takes
// the members one by one, in order. The members are shared by counted references, so a copy
// lists the same member objects; the body of the composite is independent of its members.
// The changed word marks a change of the member list.
//
// Stored form after the command's part: version word 1, then the member list as one embedded
// persistent composite (its version word, the count and each member as an object graph).
#pragma once

#include "graphics/GCommand.h"
#include "persist/MPersistentComposite.h"

#include <cstdint>

class GCommandComposite : public GCommand {
    M_CLASS(GCommandComposite, GCommand, 605, Trusted);
    M_STORED_FORM(GCommandComposite);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, no body, no members.
    GCommandComposite();
    explicit GCommandComposite(uint32_t key);
    GCommandComposite(MPersistentObject* body, uint32_t key);
    // The command's copy (key 0, the body shared); the members shared, none copied.
    GCommandComposite(const GCommandComposite& other);
    GCommandComposite& operator=(const GCommandComposite&) = delete;

    // Releases every member, then the body.
    ~GCommandComposite() override;
    // The same class, the command's test (keys and bodies) and members that do not differ.
    bool IsSameContents(const MPersistentObject* other) const override;

    // A command is appended (or put first) and the changed word set; null and the composite
    // itself are ignored; anything else is released, and so deleted unless others hold it.
    void AddChild(MPersistentObject* object) override;
    void AddFirstChild(MPersistentObject* object) override;
    // The member operations; a removal or replacement that happened sets the changed word.
    MPersistentObject* RemoveChild(const MPersistentObject* object) override;
    MPersistentObject* RemoveChildByKey(uint32_t key) override;
    MPersistentObject* RemoveChildByClassId(KvClassId id) override;
    bool ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) override;
    bool ReplaceChildByClassId(KvClassId id, const MPersistentObject* replacement) override;
    bool ReplaceChild(const MPersistentObject* object,
                      const MPersistentObject* replacement) override;
    bool ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) override;
    void RemoveAllChildren() override;
    MPersistentObject* FindByKey(uint32_t key) override;
    MPersistentObject* FindByClassId(KvClassId id) override;
    MPersistentObject* FindEqual(const MPersistentObject* other) override;
    MPersistentObject* FindKindOf(KvClassId id) override;
    MPersistentObject* CollectByClassId(KvClassId id, MPersistentObject* into) override;
    MPersistentObject* CollectByKey(uint32_t key, MPersistentObject* into) override;
    MPersistentObject* SelectByKey(uint32_t key) override;
    MPersistentObject* SelectByClassId(KvClassId id) override;
    MPersistentObject* CollectKindOf(KvClassId id, MPersistentObject* into) override;
    MPersistentObject* SelectKindOf(KvClassId id) override;
    // The member list: never null, which is how a pipeline element tells a composite.
    MPersistentObject* AsComposite() override;
    uint32_t ChildCount() const override;
    uint32_t TreeSize() const override;
    // A new iterator over the members, standing before the first; the caller deletes it.
    MChildIterator* NewChildIterator() override;

    // Every member's, in order.
    void OwnBorrowedData() override;
    // Nothing: answers 0.
    WORD Apply(GCommandVisitor* visitor) override;

    // The member at index (the index error and null when there is none).
    MPersistentObject* MemberAt(uint32_t index) const { return members_.ChildAt(index); }

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the members and clears the changed word; another version
    // keeps them. (Damaged input may leave objects among them that are no commands: whoever
    // walks the members passes those by.)
    void Restore(MFieldReader in);
    // Sets the changed word when changed, and answers it.
    template <class T>
    T Changing(T result) {
        if (result)
            SetChanged(1);
        return result;
    }

    MPersistentComposite members_;
};
