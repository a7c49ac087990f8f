/*
 * Keeps the first failed write of a job and stops writing after it. WriteThrough passes bytes to
 * the channel only while the flag is on. TakePendingError hands the held code out and clears it,
 * and Reopen resets both the code and the flag. SaveLatch and RestoreLatch store the code and then
 * the flag, as signed or unsigned depending on the form the caller names.
 */
#include "output/GWriteLatch.h"

#include "graphics/GOutputChannel.h"
#include "persist/MFieldIO.h"

WORD GWriteLatch::TakePendingError() {
    const WORD code = pendingError_;
    pendingError_ = 0;
    return code;
}

void GWriteLatch::WriteThrough(GOutputChannel* channel, const void* bytes, DWORD count) {
    if (count == 0 || outputOn_ == 0 || channel == nullptr)
        return;
    if (const WORD code = channel->WriteBytes(bytes, count, nullptr)) {
        outputOn_ = 0;
        // A restored latch can hold a code with the output on, so a new failure must not replace
        // the earlier code.
        if (pendingError_ == 0)
            pendingError_ = code;
    }
}

void GWriteLatch::Reopen() {
    pendingError_ = 0;
    outputOn_ = 1;
}

void GWriteLatch::SaveLatch(MFieldWriter& out, FlagForm form) const {
    out.PutUShort(pendingError_);
    if (form == FlagForm::kSigned)
        out.PutLong(outputOn_);
    else
        out.PutULong(ULONG(outputOn_));
}

void GWriteLatch::RestoreLatch(MFieldReader& in, FlagForm form) {
    in.GetUShort(pendingError_);
    if (form == FlagForm::kSigned) {
        in.GetLong(outputOn_);
        return;
    }
    // If the unsigned read fails, the flag stays as it was; any non-zero stored value counts as
    // on.
    ULONG flag = 0;
    if (in.GetULong(flag))
        outputOn_ = LONG(flag);
}
