// A command whose member commands live in an on-disk record store instead of in memory, so
// that a filter can spool whole pages or documents to a temporary file and replay them later.
// It behaves as a command composite: members are added, looked up and iterated through the
// object operations, each saved in the store as it is added; a look-up reads a copy back (the
// Find operations) or takes the member out (the Load operations). The body kept in the store
// (SetBodyRef, NewBodyRef) lies under key 406; the command's own body (GetBody) names the
// spooled job's font file (407) and the job's builder by its id in radix 16 (408).
//
// Iterating the members registers that font file with the job's font database first, under
// the page-store lock, and keeps the store open while the iterator lives, even when the
// command has closed it. A font file outside the store's folder is not registered. A store
// that cannot be read back (its file gone, a read failed) ends the walk with an error command
// of id kUnreadable that names the file and why; a font file the database cannot read back
// is such an error too, met before any member, so that no text goes on without its font.
//
// Stored form after the command's part: version word 1, then the store handle as an object
// graph (its name, state and option word).
#pragma once

#include "graphics/GCommand.h"
#include "persist/model/MPersistentCompositeOnDisk.h"

#include <cstdint>

class KvWString;

class GCommandCompositeOnDisk : public GCommand {
    M_CLASS(GCommandCompositeOnDisk, GCommand, 606, Trusted);
    M_STORED_FORM(GCommandCompositeOnDisk);

public:
    static constexpr uint32_t kVersion = 1;
    // The error id of a store that cannot be read back: a spool failure's.
    static constexpr WORD kUnreadable = 2;
    // The option word that deletes the store's file when the command goes.
    static constexpr uint32_t kDeleteFile = MPersistentCompositeOnDisk::kDeleteFile;
    // Whether the store's file keeps an undo journal (MPersistentCompositeOnDisk::Journal).
    using Journal = MPersistentCompositeOnDisk::Journal;

    // Key 0, no body, a closed store without a name.
    GCommandCompositeOnDisk();
    // The store opened on the file of that name (created when it does not exist).
    GCommandCompositeOnDisk(const KvWString& name, uint32_t option, uint32_t key,
                            Journal journal = Journal::kKept);
    GCommandCompositeOnDisk(const KvWString& name, MPersistentObject* body, uint32_t option,
                            uint32_t key);
    // The command's copy (key 0, the body shared) and the store handle's copy, which shares
    // the store.
    GCommandCompositeOnDisk(const GCommandCompositeOnDisk& other);
    GCommandCompositeOnDisk& operator=(const GCommandCompositeOnDisk&) = delete;

    // Closes the store handle; with the option kDeleteFile the file goes unless another
    // handle still has the store open.
    ~GCommandCompositeOnDisk() override;
    // The same object; or the same class, the command's test and an equal store handle.
    bool IsSameContents(const MPersistentObject* other) const override;

    using MPersistentObject::AddChild;
    // A command is stored (a copy of it: the object itself is then released); anything
    // else is released, and so deleted unless others hold it.
    void AddChild(MPersistentObject* object) override;
    // Stores the object when it is a command; anything else is not added.
    void AddChildRef(const GCountedPtr& reference) override;
    // The store's: the member is taken out of the store.
    GCountedPtr& LoadEqualRef(GCountedPtr& out, const MPersistentObject* object) override;
    GCountedPtr& LoadByKeyRef(GCountedPtr& out, uint32_t key) override;
    GCountedPtr& LoadByClassIdRef(GCountedPtr& out, KvClassId id) override;
    bool ReplaceChildByKeyRef(uint32_t key, const GCountedPtr& reference) override;
    bool ReplaceChildByClassIdRef(KvClassId id, const GCountedPtr& reference) override;
    // The store's: a copy of the member is read, which stays stored.
    GCountedPtr& FindByKeyRef(GCountedPtr& out, uint32_t key) override;
    GCountedPtr& FindByClassIdRef(GCountedPtr& out, KvClassId id) override;
    GCountedPtr& FindEqualRef(GCountedPtr& out, const MPersistentObject* other) override;
    // The store handle: never null, which is how a pipeline element tells a composite.
    MPersistentObject* AsComposite() override;
    uint32_t ChildCount() const override;
    uint32_t TreeSize() const override;
    // Registers the job's font file (see the head of this file), then answers a new
    // iterator over the stored members that keeps the store open; the caller deletes it.
    MChildIterator* NewChildIterator() override;

    // Takes whatever the store holds under key 406 out (and drops it), then stores the
    // referred object there under key 406. The null reference only takes the old one out.
    void SetBodyRef(GCountedPtr& reference) override;
    // Takes the object stored under key 406 out of the store into out (null when none).
    GCountedPtr& NewBodyRef(GCountedPtr& out) const override;
    // Nothing: answers 0. A pipeline element takes the members one by one.
    WORD Apply(GCommandVisitor* visitor) override;

    // The store's: replaces the member whose serial number is the object's.
    virtual bool ReplaceEqualChildRef(const MPersistentObject* object,
                                      const GCountedPtr& reference);

    // --- Non-virtual ---------------------------------------------------------------------
    // Stores the command: 1, or 0 for anything that is no command (stored nothing).
    BOOL Append(const GCountedPtr& command);
    // Closes the store handle; the members stay readable through the look-ups and the
    // iterator, which open it again.
    void Close() { store_.Close(); }
    // Whether the store is bad: as it says now while open, else as it said when it closed.
    bool IsBad() { return store_.IsBad(); }
    BOOL HasError() { return IsBad() ? 1 : 0; }
    // The first system call on the store's file that failed (unknown while none did).
    KvFileFailure FileFailure() { return store_.FileFailure(); }
    // The error command (id kUnreadable, naming the file and why) that a walk of a store
    // that is bad ends with; null while the store is sound. A look-up that found nothing in
    // a store that went tells a lost page apart from a page without what was looked for.
    GCountedPtr ReadFailure();
    // 1 open, 2 closed.
    uint32_t State() const { return store_.State(); }
    // Opening the store under an empty name: nothing is opened, and the answer is 0.
    BOOL OpenEmptyName() { return 0; }
    const MPersistentCompositeOnDisk& Store() const { return store_; }

    // The builder id as the body of a spool names it: radix-16 text (digits and the letters
    // a to f in either case, at least one, no sign or prefix) of a value that fits in 32
    // bits. False for any other text.
    static bool ParseBuilderId(const KvCString& text, DWORD& id);

private:
    void Save(MFieldWriter out) const;
    // A stored version other than 1 leaves the store as it was.
    void Restore(MFieldReader in);
    // Hands the spooled job's font file to the job's font database (see the head of this
    // file): why the database could not read it, or unknown when it did or none was asked.
    KvFileFailure RegisterFontFile();

    mutable MPersistentCompositeOnDisk store_;
};
