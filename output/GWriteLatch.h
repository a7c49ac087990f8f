// The first failed write of a driver's job. A driver writes its job's bytes to the output
// channel until a write fails; that failure turns the job's output off and its code is held
// until the driver answers it as the error of the command it was handling. A later failure
// cannot replace it: nothing is written once the output is off. Each job starts with the
// output on and nothing held (Reopen), also in a driver restored or copied from one whose
// job failed.
//
// Stored form, inside a driver's own: the held code (16-bit unsigned), then the output-on
// flag (32 bits, signed or unsigned as the driver has always stored it: the endian-tagged
// stream records the two apart).
#pragma once

#include "platform/kernel/WinTypes.h"

class GOutputChannel;
class MFieldReader;
class MFieldWriter;

class GWriteLatch {
public:
    enum class FlagForm { kSigned, kUnsigned };

    bool IsOutputOn() const { return outputOn_ != 0; }
    // The held code, 0 when none; kept.
    WORD GetPendingError() const { return pendingError_; }
    // The held code, 0 when none; it is let go of, the output stays as it is.
    WORD TakePendingError();
    // Writes count bytes to the channel while the output is on; nothing without a channel
    // or bytes. A failed write turns the output off and holds its code.
    void WriteThrough(GOutputChannel* channel, const void* bytes, DWORD count);
    // The output on and nothing held, as at the start of a job.
    void Reopen();

    void SaveLatch(MFieldWriter& out, FlagForm form) const;
    void RestoreLatch(MFieldReader& in, FlagForm form);

    bool operator==(const GWriteLatch&) const = default;

private:
    WORD pendingError_ = 0;
    LONG outputOn_ = 1;
};
