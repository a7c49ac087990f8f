// The base of every object of the settings model, the graphics model and the pipeline: a
// collectable that carries a 32-bit key, a serial number and a count of the counted
// references (GCountedPtr) held on it, and that declares one interface for finding,
// collecting, selecting, replacing and iterating children. Leaves answer that interface
// with themselves or with nothing; composites give it meaning.
//
// Writing a persistent class
// --------------------------
// Every class saves the part of its direct base first, then its own 32-bit format-version
// word, then its own fields; its restore reads the base part and the version word and reads
// its own fields only when the stored word equals its own (a mismatch leaves them as they
// were, and outer levels go on reading where the input stands). storedByteCount is what the
// file form writes, and the on-disk store sizes its regions by it, so it must never drift
// from the save. One Save and one Restore per class, written against MFieldWriter and
// MFieldReader (persist/MFieldIO.h), give the file form, the stream form and the byte count
// from one description; the class's M_STORED_FORM line (persist/MClassTraits.h) makes the
// collectable's five stored-form operations from them:
//
//     class GValueAttribute : public MFlaggedObject {
//         M_CLASS(GValueAttribute, MFlaggedObject, 763, Data);
//         M_STORED_FORM(GValueAttribute);
//     public:
//         static constexpr uint32_t kVersion = 1;
//     private:
//         void Save(MFieldWriter out) const;
//         void Restore(MFieldReader in);
//         WORD value_ = 0;
//     };
//
//     void GValueAttribute::Save(MFieldWriter out) const {
//         out.WriteBase<MFlaggedObject>(*this).Version(kVersion).PutUShort(value_);
//     }
//     void GValueAttribute::Restore(MFieldReader in) {
//         if (in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
//             in.GetUShort(value_);
//     }
//
// A class whose restore treats other versions in its own way reads the word with GetULong.
// A member object goes out with PutObject and comes back with GetShared into a GCountedPtr
// member, with GetOwned into a pointer the class deletes, or with GetInto into a member held
// by value; a text goes with PutString and GetString; a composite's children are a
// GCountedPtrVector with WriteEntries and ReadEntries.
//
// Ownership
// ---------
// The reference word counts the counted references minus one: -1 when none is held. An
// object that a counted reference reaches is deleted by the last release, so an object that
// is ever put into a composite, found through a ...Ref operation or selected belongs to
// counted references from then on; Detach (persist/GCountedPtr.h) hands one back.
#pragma once

#include "kv/KvCollectable.h"
#include "persist/MClassTraits.h"
#include "persist/MFieldIO.h"
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GCountedPtr;
class MChildIterator;

class MPersistentObject : public KvCollectable {
    M_STORED_FORM(MPersistentObject);

public:
    static constexpr KvClassId kClassId = 751;
    static constexpr uint32_t kVersion = 1;

    // Key 0 and a new serial number.
    MPersistentObject();
    // The key given and a new serial number.
    explicit MPersistentObject(uint32_t key);
    // Key and serial number of the source; no counted reference is held on the copy.
    MPersistentObject(const MPersistentObject& other);
    // Key and serial number of the source; the reference word stays this object's own.
    MPersistentObject& operator=(const MPersistentObject& other);

    // --- The collectable's twelve operations ---------------------------------------------
    // The first three belong to each concrete class: createSameKind a new default object of
    // its class, duplicate a copy by its copy constructor, classId its own id.
    MPersistentObject* createSameKind() const override = 0;
    MPersistentObject* duplicate() const override = 0;
    KvClassId classId() const override = 0;
    ~MPersistentObject() override;
    // compareWith and hashCode stay the collectable's: by identity.
    // Same classId and IsSameContents.
    bool equals(const KvCollectable* other) const override;
    // storedByteCount and the four reads and writes: the stored form (M_STORED_FORM).

    // --- The object's own interface, in this order ---------------------------------------
    // True for the class's own id and every id its bases answer (751 here).
    virtual bool IsClassId(KvClassId id) const;
    // Base: equal keys. Derived classes compare their own values too.
    virtual bool IsSameContents(const MPersistentObject* other) const;
    virtual bool Differs(const MPersistentObject* other) const;

    // Child operations. A leaf adds nothing, removes nothing (null) and replaces nothing (0).
    // A composite takes ownership of what AddChild gives it; the removals hand the child (or
    // a copy while others still hold it) to the caller; the replacements keep a CloneTree of
    // the replacement, which stays the caller's.
    virtual void AddChild(MPersistentObject* object);
    virtual void AddFirstChild(MPersistentObject* object);
    // The same with the ownership in the type: the object belongs to counted references
    // from here on, so it lives while the composite holds it and goes when the composite
    // refuses it (a leaf refuses everything). A class that overrides AddChild brings these
    // in with `using MPersistentObject::AddChild;` (and AddFirstChild).
    template <std::derived_from<MPersistentObject> T>
    void AddChild(std::unique_ptr<T> object) {
        AddHeld(object.release(), false);
    }
    template <std::derived_from<MPersistentObject> T>
    void AddFirstChild(std::unique_ptr<T> object) {
        AddHeld(object.release(), true);
    }
    virtual MPersistentObject* RemoveChild(const MPersistentObject* object);
    virtual MPersistentObject* RemoveChildByKey(uint32_t key);
    virtual MPersistentObject* RemoveChildByClassId(KvClassId id);
    virtual bool ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement);
    virtual bool ReplaceChildByClassId(KvClassId id, const MPersistentObject* replacement);
    virtual bool ReplaceChild(const MPersistentObject* object,
                              const MPersistentObject* replacement);
    virtual bool ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement);

    // The seven record-store operations; only the on-disk composites act on them. The Load
    // operations set out to the null reference here and return it.
    virtual void AddChildRef(const GCountedPtr& reference);
    virtual void AddFirstChildRef(const GCountedPtr& reference);
    virtual GCountedPtr& LoadEqualRef(GCountedPtr& out, const MPersistentObject* object);
    virtual GCountedPtr& LoadByKeyRef(GCountedPtr& out, uint32_t key);
    virtual GCountedPtr& LoadByClassIdRef(GCountedPtr& out, KvClassId id);
    virtual bool ReplaceChildByKeyRef(uint32_t key, const GCountedPtr& reference);
    virtual bool ReplaceChildByClassIdRef(KvClassId id, const GCountedPtr& reference);

    virtual void RemoveAllChildren();

    // A leaf answers itself when it matches, else null; a composite answers the first
    // matching descendant in pre-order and never itself.
    virtual MPersistentObject* FindByKey(uint32_t key);
    virtual MPersistentObject* FindByClassId(KvClassId id);
    virtual MPersistentObject* FindEqual(const MPersistentObject* other);
    virtual MPersistentObject* FindKindOf(KvClassId id);

    // A matching leaf is added to `into` (which then holds a counted reference on it);
    // `into` is returned. A composite passes `into` through its children.
    virtual MPersistentObject* CollectByClassId(KvClassId id, MPersistentObject* into);
    virtual MPersistentObject* CollectByKey(uint32_t key, MPersistentObject* into);
    // A new MPersistentComposite holding the matches (shared with this tree), or null when
    // nothing matched; the caller deletes it.
    virtual MPersistentObject* SelectByKey(uint32_t key);
    virtual MPersistentObject* SelectByClassId(KvClassId id);
    virtual MPersistentObject* CollectKindOf(KvClassId id, MPersistentObject* into);
    virtual MPersistentObject* SelectKindOf(KvClassId id);

    // Fill out with this object itself (a counted reference) when it matches, else with the
    // null reference, and return out. A composite keeps this: it tests itself only.
    virtual GCountedPtr& FindByKeyRef(GCountedPtr& out, uint32_t key);
    virtual GCountedPtr& FindByClassIdRef(GCountedPtr& out, KvClassId id);
    virtual GCountedPtr& FindEqualRef(GCountedPtr& out, const MPersistentObject* other);

    // Null for a leaf; a composite (in memory or on disk) answers itself.
    virtual MPersistentObject* AsComposite();
    virtual uint32_t SerialNumber() const;
    // 1 for a leaf; a composite answers its number of direct children.
    virtual uint32_t ChildCount() const;
    // 1 for a leaf; a composite answers 1 + the TreeSize of each child.
    virtual uint32_t TreeSize() const;
    // A new iterator over the direct children (none for a leaf); the caller deletes it.
    virtual MChildIterator* NewChildIterator();
    // classId; families of graphic attributes answer their family id.
    virtual KvClassId ClassIdOf() const;
    // A deep copy the caller owns: duplicate for a leaf; for a composite a new object of
    // the same class with the key (and a new serial number) and a CloneTree of each child.
    virtual MPersistentObject* CloneTree() const;

    // What makes the object, as a restore from outside data left it, something its class
    // cannot hold (a value outside its own bounds, a selection that is none of its options,
    // two children under a key that must be unique...), said for a person; empty when the
    // object is sound. A value changed within its bounds cannot be told from another sound
    // one and passes. Only the object's own fields: FindDamage walks what it holds.
    virtual std::string RestoredDamage() const;
    // The objects the object holds beside its children (a pipeline element's settings and
    // configuration), which FindDamage checks as well. None here.
    virtual void ListHeldParts(std::vector<MPersistentObject*>& parts) const;

    // --- Non-virtual ---------------------------------------------------------------------
    uint32_t Key() const { return key_; }
    void SetKey(uint32_t key) { key_ = key; }
    void SetSerialNumber(uint32_t serialNumber) { serialNumber_ = serialNumber; }
    // Serial number 0 on this object and on every descendant.
    void ClearSerialNumbers();

    // The number of counted references held on the object, minus one.
    int32_t ReferenceWord() const { return referenceWord_.load(std::memory_order_acquire); }
    // The counted-reference operations for holders that keep a plain pointer (command
    // bodies, the record store): one reference more; one less, answering the word before
    // the subtraction, so 0 means the caller dropped the last reference and deletes the
    // object.
    void AddReference() { referenceWord_.fetch_add(1, std::memory_order_relaxed); }
    int32_t DropReference() {
        // The only reference: no other holder can take or drop one while it lasts, and the
        // acquiring read sees what the holders before did. It goes without the atomic
        // subtraction that releasing a tree would pay for every node.
        if (referenceWord_.load(std::memory_order_acquire) == 0) {
            referenceWord_.store(-1, std::memory_order_relaxed);
            return 0;
        }
        return referenceWord_.fetch_sub(1, std::memory_order_acq_rel);
    }

protected:
    // Adds the child that held refers to (first or last); held lets go of it on return.
    // Here: AddChild (AddFirstChild) of the object. A composite that can keep the reference
    // as it comes overrides this and spares the count a rise and a fall per child; a class
    // below it that overrides AddChild or AddFirstChild overrides this as well, back to
    // MPersistentObject::AddTaken, or its own rules would be passed by.
    virtual void AddTaken(GCountedPtr&& held, bool first);

private:
    friend class GCountedPtr;

    // Adds object (first or last), which the caller hands over alone, under a counted
    // reference held for the call.
    void AddHeld(MPersistentObject* object, bool first);

    // Version, key and serial number: 12 bytes.
    void Save(MFieldWriter out) const;
    // A stored serial number 0 leaves the one given at construction.
    void Restore(MFieldReader in);
    // The words this class adds, through the writer or reader of the class saved: a derived
    // class's WriteBase and ReadBase take them with its own fields.
    friend class MFieldWriter;
    friend class MFieldReader;
    void SaveOwn(MFieldWriter& out) const {
        out.Version(kVersion).PutULong(key_).PutULong(serialNumber_);
    }
    void RestoreOwn(MFieldReader& in) {
        if (!in.Version(kVersion))
            return;
        in.GetULong(key_);
        ULONG serial = 0;
        if (in.GetULong(serial) && serial != 0)
            serialNumber_ = serial;
    }

    // Atomic rather than changed under a lock: the same count, without a lock round trip on
    // every copy of a reference.
    std::atomic<int32_t> referenceWord_;
    uint32_t key_;
    uint32_t serialNumber_;
};

// object as a T when it answers T's class id (the class traits keep IsClassId in step with
// the class tree), else null: the checked form of a cast after an IsClassId test.
template <class T>
T* MClassCast(MPersistentObject* object) {
    return object && object->IsClassId(T::kClassId) ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* MClassCast(const MPersistentObject* object) {
    return object && object->IsClassId(T::kClassId) ? static_cast<const T*>(object) : nullptr;
}
// The owned form: takes object out when it is a T; otherwise leaves it and answers null.
template <class T>
std::unique_ptr<T> MClassCast(std::unique_ptr<MPersistentObject>& object) {
    if (!MClassCast<T>(object.get()))
        return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

// The process-wide serial counter, the number the next object takes: 0 until the first
// object takes 1, and never handed out as 0, also after it wraps. Exposed so that tests can
// reach the wrap.
uint32_t MPeekSerialCounter();
void MSetSerialCounter(uint32_t value);

// The first damage (MPersistentObject::RestoredDamage) in root and everything it holds, children
// and held parts, each object once, said with the class and key of the object that has it and the
// keys of the objects above it; empty when the whole tree is sound.
std::string FindDamage(MPersistentObject& root);
