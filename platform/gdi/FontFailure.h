// A font file of the machine that the disk failed to read: text drawn in its face is drawn in
// another face, or not at all, as where the file is missing; whoever drew it learns why, and
// fails rather than hand on a picture or a job without its text. So too a font file a driver
// reads for itself (the font data file of a DIMM, a font metric file it imports): what the
// driver shows or keeps of it lacks what could not be read.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <string>

namespace platform {

// The first font file that is there and could not be read, as "cannot read 'PATH': REASON",
// or that a driver could not write, as "cannot write 'PATH': REASON"; empty while none was.
TARN_PLATFORM_API std::string fontFileFailure();

// Tells of a font file a driver read for itself that is there and that the system failed
// to read (path a POSIX path, error the system's error number): the first told, or met by
// the system's own reads, is the one fontFileFailure answers.
TARN_PLATFORM_API void noteFontFileReadFailure(const std::string& path, int error);

// Tells of a font file a driver writes for itself (a DIMM's font data file) that the system
// failed to write, as "cannot write 'PATH': REASON": what the driver kept lacks it, and
// fontFileFailure answers it as it answers a failed read, when it was the first.
TARN_PLATFORM_API void noteFontFileWriteFailure(const std::string& path, int error);

} // namespace platform
