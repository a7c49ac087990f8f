// The command that reports a failure on the way down the pipeline and travels on in place of
// the command that failed. The error id says what failed (0: an element's operation refused
// the command, which is then the detail; the spooling filters use 2); the detail is any
// persistent object, shared by a counted reference. An element whose failure was a system
// call's on a file says which file and why (the file failure), for the one who started the
// job; it travels in memory only.
//
// Stored form after the command's part: version word 1, the 16-bit error id, a 32-bit flag
// (1 when there is a detail) and, when it is 1, the detail as one object graph.
#pragma once

#include "graphics/GCommand.h"
#include "kv/KvFileFailure.h"
#include "persist/GCountedPtr.h"

#include <cstdint>

class GErrorCommand : public GCommand {
    M_CLASS(GErrorCommand, GCommand, 714, Trusted);
    M_STORED_FORM(GErrorCommand);

public:
    static constexpr uint32_t kVersion = 1;
    // The error id of a command that an element's operation refused.
    static constexpr WORD kRefused = 0;

    // Error id 0, no detail.
    explicit GErrorCommand(uint32_t key = 0);
    // Takes a reference on detail (null: none).
    GErrorCommand(WORD errorId, MPersistentObject* detail, uint32_t key);
    // The same error id; the detail shared.
    GErrorCommand(const GErrorCommand& other) = default;
    GErrorCommand& operator=(const GErrorCommand&) = delete;

    // Releases the detail.
    ~GErrorCommand() override;
    // The same class, the command's test, equal error ids and the same detail object.
    bool IsSameContents(const MPersistentObject* other) const override;
    // VisitErrorCommand.
    WORD Apply(GCommandVisitor* visitor) override;

    WORD GetErrorId() const { return errorId_; }
    GErrorCommand& SetErrorId(WORD errorId) {
        errorId_ = errorId;
        return *this;
    }
    // The detail, without a reference for the caller, or null.
    MPersistentObject* GetDetail() const { return detail_.Get(); }
    // Shares object as the detail (null: none); the detail held before is released.
    void SetDetail(MPersistentObject* object) { detail_.Assign(object); }
    // Hands out the detail and leaves the command without one. The command's reference is
    // given up without deleting the detail: when it was the last, the caller owns it.
    MPersistentObject* ReleaseDetail();
    // The file the failure met and the system's reason; unknown unless the element told.
    const KvFileFailure& GetFileFailure() const { return fileFailure_; }
    void SetFileFailure(const KvFileFailure& failure) { fileFailure_ = failure; }

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the error id and the detail (none when the flag is not 1).
    void Restore(MFieldReader in);

    WORD errorId_ = 0;
    GCountedPtr detail_;
    KvFileFailure fileFailure_;
};
