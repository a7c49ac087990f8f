// A font file of the machine that the disk failed to read: text drawn in its face is drawn in
// another face, or not at all, as where the file is missing; whoever drew it learns why, and
// fails rather than hand on a picture or a job without its text.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <string>

namespace platform {

// The first font file that is there and could not be read, as "cannot read 'PATH': REASON";
// empty while none was.
TARN_PLATFORM_API std::string fontFileReadFailure();

} // namespace platform
