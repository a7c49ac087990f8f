// The base of everything that travels down the page pipeline: job, document, page and
// control commands, the command composite and every graphic. A command carries one attribute
// body (the settings or drawing state that goes with it), shared by counted references among
// the commands that refer to it, and hands itself to the one operation of a pipeline element
// that serves its class (Apply): this double dispatch is how an element learns what it holds.
//
// Commands are spooled and read back, so every concrete kind registers with the factory and
// has a stored form. After the object base's part: version word 1, then the body as one object
// graph (the nil object when there is none; a body several commands share is written once).
// Each kind adds its own version word and fields after that.
//
// Bodies are counted through the object's reference word (MPersistentObject), which changes
// atomically; the contents of a shared body are not guarded.
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GCommandVisitor;
class GCountedPtr;

class GCommand : public MPersistentObject {
    M_ABSTRACT_CLASS(MPersistentObject, 601);
    M_STORED_FORM(GCommand);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, no body.
    GCommand();
    explicit GCommand(uint32_t key);
    // Takes one reference on body (null: no body).
    GCommand(MPersistentObject* body, uint32_t key);
    // Key 0 and a serial number of its own, whatever the source's; the body is shared; the
    // changed word 0.
    GCommand(const GCommand& other);
    // Shares the other's body (the old one is released, and deleted with its last reference);
    // key, serial number and changed word stay this command's.
    GCommand& operator=(const GCommand& other);

    // Releases the body.
    ~GCommand() override;
    // Equal keys, then the bodies: the same object or both missing, equal; one missing,
    // unequal; otherwise the first body's IsSameContents with the second.
    bool IsSameContents(const MPersistentObject* other) const override;

    // Always 1.
    virtual BOOL IsValid() const;
    // Makes object the body (null: none); the body held before is released. Kinds restrict
    // what they take: an object refused is released, and so deleted unless others hold it.
    // The command's own body offered again is kept.
    virtual void SetBody(MPersistentObject* object);
    // Shares the object that reference holds as the body, without a check of its kind.
    virtual void SetBodyRef(GCountedPtr& reference);
    // Hands out the body and leaves the command without one. The command's reference is
    // given up without deleting the body: when it was the last, the caller owns the body.
    virtual MPersistentObject* ReleaseBody();
    // Puts the body into out with a reference of out's own, and answers out.
    virtual GCountedPtr& NewBodyRef(GCountedPtr& out) const;
    // Nothing here: the composite passes it to its members, and graphics that refer to data
    // they do not own copy it then.
    virtual void OwnBorrowedData();
    // Calls the visitor's operation for this command's class with the command, and answers
    // what it answers; kinds without an operation answer 0.
    virtual WORD Apply(GCommandVisitor* visitor) = 0;

    // The body, without a reference for the caller, or null.
    MPersistentObject* GetBody() const { return body_; }
    // 1 when a composite's member list changed; a pipeline element clears it on entry.
    uint32_t Changed() const { return changed_; }
    void SetChanged(uint32_t changed) { changed_ = changed; }

protected:
    // Makes object the body (null: none) without a check of its kind.
    void HoldBody(MPersistentObject* object);
    // What the commands that carry a section of the settings take as their body: a settings
    // state becomes the body with its key set to key; anything else (null included) leaves
    // the body as it is, and an object refused is released, and so deleted unless others
    // hold it.
    void HoldStateBody(MPersistentObject* object, uint32_t key);

private:
    void Save(MFieldWriter out) const;
    // A stored version other than 1 leaves the body as it was. The changed word is cleared.
    void Restore(MFieldReader in);

    MPersistentObject* body_ = nullptr;
    uint32_t changed_ = 0;
};

// The object as a command, or null when it is none.
inline GCommand* AsCommand(MPersistentObject* object) { return dynamic_cast<GCommand*>(object); }
