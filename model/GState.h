// A settings state: an ordered set of attributes in which each (family, key) pair occurs at
// most once, the family being what ClassIdOf answers (one for every enumeration, one per
// graphic attribute family). Adding an attribute whose pair is there already updates the
// state in place instead of growing it, and one state merges into another child by child,
// sharing the children it takes over and marking exactly those as changed, so that a
// following Apply hands on only what the merge changed.
//
// Every peripheral, pipeline element and printer owns one under key 243; command bodies are
// merged into a pipeline element's working state.
//
// A wide state (a settings tree's root holds a child per group) finds a child by family and
// key through a hash index kept beside the children, so that filling or merging it costs
// time linear in its width; the children keep their order and their stored form. Every
// change of the children that does not pass through AddChild or the merge drops the index,
// and the next look-up builds it again. A child's key and family must not change while it
// sits in a state: take it out and put it back instead.
//
// Stored form after the attribute composite's: version word 1, which a restore reads and
// does not compare.
#pragma once

#include "model/GAttributeComposite.h"
#include "persist/GCountedPtr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class GState : public GAttributeComposite {
    M_CLASS(GState, GAttributeComposite, 758, Data);
    M_STORED_FORM(GState);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, no attributes.
    GState();
    explicit GState(uint32_t key);
    // Shares the attributes.
    GState(const GState& other);
    GState& operator=(const GState& other);

    ~GState() override;
    using MPersistentObject::AddChild;
    // Takes ownership of the attribute. Without an attribute of its family and key it is
    // appended; with one of the same contents it is deleted and nothing changes; otherwise it
    // takes that attribute's place at the same index, its changed flag left as it came.
    // Anything but an attribute is deleted. Objects others share are released, not deleted.
    void AddChild(MPersistentObject* attribute) override;
    // Merges another state of the same family and key child by child: a nested state of a
    // child's family and key merges that child recursively; any other attribute there that
    // differs gives its place to the child itself (shared, not copied); a child without a
    // counterpart is appended (shared). Each child taken over gets changed flag 1; the others
    // keep theirs. Any other attribute gets changed flag 1 and passes to AddChild, which takes
    // ownership of it. Answers 1 when the state changed, at any depth, else 0.
    int32_t AssignIfChanged(const MFlaggedObject* other) override;

    // The object base's deep copy, as AddChild would build it from a copy of each child in
    // order. A plain state appends the copies straight away while their family and key are
    // new to it, and passes any other copy to AddChild; a class below it has the object
    // base's walk.
    MPersistentObject* CloneTree() const override;

    // Two attributes of one family and key, which no way of adding makes: a reader would
    // find the first and never the other.
    std::string RestoredDamage() const override;

    // The child changes the index does not follow: each drops it.
    MPersistentObject* RemoveChild(const MPersistentObject* object) override;
    MPersistentObject* RemoveChildByKey(uint32_t key) override;
    MPersistentObject* RemoveChildByClassId(KvClassId id) override;
    void RemoveAllChildren() override;
    MChildIterator* NewChildIterator() override;
    void ForEach(MChildFunction function, void* argument) override;
    MPersistentObject* FindFirst(MChildFunction function, void* argument) override;

protected:
    // Puts the child (last) as AddChild does, the entry keeping the reference as it comes.
    void AddTaken(GCountedPtr&& held, bool first) override;
    bool Replacing(const std::function<bool()>& replace) override;

private:
    class KeyIndex;

    enum class Outcome { kRefused, kKept, kAdded, kReplaced };
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    // The index of the first attribute of this family and key, or kNone.
    uint32_t IndexOf(KvClassId family, uint32_t key);
    // The same, called with indexLock_ held.
    uint32_t Locate(KvClassId family, uint32_t key);
    // The first index of each family and key, built when the state is wide enough that a
    // walk of its children costs more than a hash look-up; null while it is not. Called with
    // indexLock_ held.
    KeyIndex* Index();
    // Whether no child has the attribute's family and key: looked up in wide when given (an
    // index of every child), else by a walk of the children.
    bool IsNewPair(const MPersistentObject& attribute, const KeyIndex* wide) const;
    // Appends an attribute not in the state yet, the entry taking over the hold: whether
    // the children took it.
    bool Append(GCountedPtr&& attribute);
    void DropIndex();
    // AddChild, telling what became of the object.
    Outcome Put(MPersistentObject* object);
    // The same for the object held, which the state takes over or lets go of.
    Outcome PutHeld(GCountedPtr held);
    // One child of a state being merged: whether this state changed.
    bool MergeChild(MPersistentObject* incoming);

    std::unique_ptr<KeyIndex> index_;
    // Several threads may read one state at once (the settings template every reader
    // shares), and a read builds or drops the index: it changes only under this lock.
    std::mutex indexLock_;
};
