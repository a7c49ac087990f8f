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
// Stored form after the attribute composite's: version word 1, which a restore reads and
// does not compare.
#pragma once

#include "model/GAttributeComposite.h"

#include <cstdint>

class GState : public GAttributeComposite {
    M_CLASS(GState, GAttributeComposite, 758, Data);
    M_STORED_FORM(GState);

public:
    static constexpr uint32_t kVersion = 1;
    // The key of the settings state of a printer, peripheral or pipeline element.
    static constexpr uint32_t kKey = 243;

    // Key 0, no attributes.
    GState() = default;
    explicit GState(uint32_t key);
    // Shares the attributes.
    GState(const GState& other) = default;
    GState& operator=(const GState& other) = default;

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

private:
    enum class Outcome { kRefused, kKept, kAdded, kReplaced };
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    // The index of the first attribute of this family and key, or kNone.
    uint32_t IndexOf(KvClassId family, uint32_t key) const;
    // AddChild, telling what became of the object.
    Outcome Put(MPersistentObject* object);
    // One child of a state being merged: whether this state changed.
    bool MergeChild(MPersistentObject* incoming);
};
