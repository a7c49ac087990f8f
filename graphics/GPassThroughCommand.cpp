/*
 * Carries driver-bound bytes that are either borrowed through data_ or owned by the shared buffer
 * owned_, with data_ then pointing at that buffer's start. OwnData and Restore are the only paths
 * that make the bytes owned. The defaulted copy operations share both owned_ and data_. Save
 * writes whatever data_ points at, so borrowed bytes must still be alive when the command is
 * saved.
 */
#include "graphics/GPassThroughCommand.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <cstring>
#include <new>

KV_REGISTER_CLASS(GPassThroughCommand);

namespace {

// A buffer of n bytes, or null when there is no memory for it.
std::shared_ptr<BYTE[]> NewBuffer(size_t n) {
    // The nothrow new answers null instead of throwing, so a failed allocation reaches the callers
    // as an empty pointer; a shared_ptr of array type frees its buffer with delete[].
    BYTE* bytes = new (std::nothrow) BYTE[n];
    return std::shared_ptr<BYTE[]>(bytes);
}

} // namespace

GPassThroughCommand::GPassThroughCommand() = default;

GPassThroughCommand::GPassThroughCommand(const void* data, WORD length, WORD targetClassId,
                                         uint32_t key)
    : GCommand(key), data_(static_cast<const BYTE*>(data)), length_(data ? length : 0),
      targetClassId_(targetClassId) {}

GPassThroughCommand* GPassThroughCommand::Create(const void* data, size_t length,
                                                 WORD targetClassId, uint32_t key) {
    // The check comes before the narrowing cast, which would otherwise turn 0x10000 bytes into
    // length 0.
    if (length > kMaxLength)
        return nullptr;
    return new GPassThroughCommand(data, static_cast<WORD>(length), targetClassId, key);
}

GPassThroughCommand::~GPassThroughCommand() = default;

BOOL GPassThroughCommand::OwnData() {
    if (owned_ || length_ == 0)
        return 1;
    std::shared_ptr<BYTE[]> buffer = NewBuffer(length_);
    if (!buffer)
        return 0;
    std::memcpy(buffer.get(), data_, length_);
    data_ = buffer.get();
    // data_ is switched to the new buffer before owned_ takes it over; from then on the borrowed
    // source is no longer read.
    owned_ = std::move(buffer);
    return 1;
}

// --- Stored form ----------------------------------------------------------------------------

void GPassThroughCommand::Save(MFieldWriter out) const {
    out.WriteBase<GCommand>(*this).Version(kVersion).PutUShort(length_).PutUShort(targetClassId_);
    out.PutChars(reinterpret_cast<const char*>(data_), length_);
}

void GPassThroughCommand::Restore(MFieldReader in) {
    if (!in.ReadBase<GCommand>(*this).Version(kVersion))
        return;
    WORD length = 0;
    WORD targetClassId = 0;
    if (!in.GetUShort(length) || !in.GetUShort(targetClassId))
        return;
    std::shared_ptr<BYTE[]> buffer;
    if (length != 0) {
        buffer = NewBuffer(length);
        if (!buffer) {
            // Without a buffer the bytes stay unread in the stream, so the reader is marked failed
            // rather than left at them.
            in.Fail();
            return;
        }
        // A short read returns before any member changes, so the command keeps its earlier data,
        // length and target.
        if (!in.GetChars(reinterpret_cast<char*>(buffer.get()), length))
            return;
    }
    // The fields are set only once everything has been read. Length 0 leaves data_ null and
    // nothing owned.
    data_ = buffer.get();
    length_ = length;
    targetClassId_ = targetClassId;
    owned_ = std::move(buffer);
}

// --- Comparison and dispatch ----------------------------------------------------------------

bool GPassThroughCommand::IsSameContents(const MPersistentObject* other) const {
    const GPassThroughCommand* command = SameClass(*this, other);
    if (!command || !GCommand::IsSameContents(other) || length_ != command->length_ ||
        targetClassId_ != command->targetClassId_ || OwnsData() != command->OwnsData())
        return false;
    // Because owned flags must match, an owned copy and a borrowed original of the same bytes
    // compare unequal. The same pointer on both sides counts as equal without reading the bytes.
    if (data_ == command->data_)
        return true;
    if (!data_ || !command->data_)
        return false;
    return std::memcmp(data_, command->data_, length_) == 0;
}

WORD GPassThroughCommand::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitPassThroughCommand(this) : 0;
}
