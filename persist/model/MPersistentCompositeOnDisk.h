// A composite whose children live in a file instead of in memory: adding a child saves it
// in the file, looking one up reads it back. Any number of handles may name one file; they
// share one implementation (MPersistentCompositeOnDiskImp), found through the process's
// list of open stores, in which every open handle has an entry of its own.
//
// Stored form after the object base's part: version word 1, the state (1 open, 2 closed),
// the file name (32-bit length and bytes) and the option word. Restoring a handle opens
// the store of the name read.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvFileFailure.h"
#include "persist/GCountedPtr.h"
#include "persist/MPersistentComposite.h"
#include "persist/MPersistentObject.h"

#include <cstdint>
#include <string>

class KvWString;
class MPersistentCompositeOnDiskImp;
struct MOpenStore;

class MPersistentCompositeOnDisk : public MPersistentObject {
    M_CLASS(MPersistentCompositeOnDisk, MPersistentObject, 781, Trusted);
    M_STORED_FORM(MPersistentCompositeOnDisk);

public:
    static constexpr uint32_t kVersion = 1;
    // The state.
    static constexpr uint32_t kOpen = 1;
    static constexpr uint32_t kClosed = 2;
    // The option word that makes the handle delete the file when it is destroyed.
    static constexpr uint32_t kDeleteFile = 1;
    // Whether the sessions of the store's file are bracketed by an undo journal. A file that
    // nothing reads after a crash (a temporary spool file, given up anyway) needs none, and
    // is spared its syncs. Not stored: a restored handle keeps the journal.
    enum class Journal { kKept, kNone };
    // Whether an opening may make the store's file. A handle opens its file again whenever
    // it was closed; once a store was there, a file that went since is a store lost (a
    // spooled page whose folder was removed), which an opening must not take for a new,
    // empty one: such an opening fails, and the store is bad.
    enum class Making { kMayMake, kMustFind };

    // Closed, without a name.
    explicit MPersistentCompositeOnDisk(uint32_t option = 0);
    // Opens the store of that name (converted to narrow text), creating the file when it
    // does not exist unless it must be found. Later openings of the handle must find it.
    MPersistentCompositeOnDisk(const KvWString& name, uint32_t option, uint32_t key,
                               Journal journal = Journal::kKept, Making making = Making::kMayMake);
    // The key, serial number, option, journal and name of other, opened on that name
    // (sharing the implementation of other when other is open); it must find the file when
    // other had opened it.
    MPersistentCompositeOnDisk(const MPersistentCompositeOnDisk& other);
    // Nothing when both share one implementation; otherwise this handle closes and takes the
    // object base's part, option and name of other, and opens when other is open.
    MPersistentCompositeOnDisk& operator=(const MPersistentCompositeOnDisk& other);

    // Closes the handle; with the option kDeleteFile, deletes the file unless another handle
    // of the process still has the store open (a file in use is not deleted).
    ~MPersistentCompositeOnDisk() override;

    // The same class, an equal name, state, implementation and option word.
    bool IsSameContents(const MPersistentObject* other) const override;

    using MPersistentObject::AddChild;
    using MPersistentObject::AddFirstChild;
    // The store's operations (see MPersistentCompositeOnDiskImp). Each opens the handle
    // first when it is closed.
    void AddChild(MPersistentObject* object) override;
    void AddFirstChild(MPersistentObject* object) override;
    void AddChildRef(const GCountedPtr& reference) override;
    void AddFirstChildRef(const GCountedPtr& reference) override;
    GCountedPtr& LoadEqualRef(GCountedPtr& out, const MPersistentObject* object) override;
    GCountedPtr& LoadByKeyRef(GCountedPtr& out, uint32_t key) override;
    GCountedPtr& LoadByClassIdRef(GCountedPtr& out, KvClassId id) override;
    bool ReplaceChildByKeyRef(uint32_t key, const GCountedPtr& reference) override;
    bool ReplaceChildByClassIdRef(KvClassId id, const GCountedPtr& reference) override;
    void RemoveAllChildren() override;
    GCountedPtr& FindByKeyRef(GCountedPtr& out, uint32_t key) override;
    GCountedPtr& FindByClassIdRef(GCountedPtr& out, KvClassId id) override;
    GCountedPtr& FindEqualRef(GCountedPtr& out, const MPersistentObject* other) override;
    // The handle itself.
    MPersistentObject* AsComposite() override;
    uint32_t ChildCount() const override;
    uint32_t TreeSize() const override;
    MChildIterator* NewChildIterator() override;

    // The two operations that the on-disk classes add.
    virtual bool ReplaceEqualChildRef(const MPersistentObject* object,
                                      const GCountedPtr& reference);
    virtual MPersistentObject* FindFirst(MChildFunction function, void* argument);

    // --- Non-virtual ---------------------------------------------------------------------
    // Attaches the handle to the store of its name: the implementation of an open handle
    // of that name, or a new one that opens the file. Nothing when open.
    void Open();
    // Detaches the handle; the implementation goes (saving its index) with the last handle
    // of its file.
    void Close();
    uint32_t State() const { return state_; }
    // Open: whether the store is bad, as the implementation says now; closed: as it said
    // when the handle last asked or closed.
    bool IsBad();
    // Why the store is bad (empty while it is not), as IsBad sees it.
    std::string Failure();
    // The first system call on the store's file that failed, as Failure sees it.
    KvFileFailure FileFailure();
    const KvCString& Name() const { return name_; }
    uint32_t Option() const { return option_; }
    // The journal of the implementations this handle makes when it opens (an implementation
    // already open on the name keeps its own).
    Journal JournalKind() const { return journal_; }
    // The shared implementation; null while closed.
    MPersistentCompositeOnDiskImp* Implementation() const;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    // The implementation for one operation, held by out: the handle is opened first when
    // it is closed.
    MPersistentCompositeOnDiskImp& Attach(GCountedPtr& out) const;

    KvCString name_;
    uint32_t state_ = kClosed;
    GCountedPtr implementation_;
    uint32_t option_;
    Journal journal_ = Journal::kKept;
    // Made or found once: a later opening must find the file.
    Making making_ = Making::kMayMake;
    uint32_t lastBad_ = 0;
    std::string lastFailure_;
    KvFileFailure lastFileFailure_;
    // This handle's entry in the list of open stores, while it is open.
    MOpenStore* entry_ = nullptr;
};
