// The extent of the paper the document is laid out on, as the sample page and the
// watermark's diagonal see it: the media of the paper size in the settings' orientation at
// the square resolution, else that of paper 1.
#pragma once

#include "platform/kernel/WinTypes.h"

class GUISession;

namespace PaperExtent {

// The paper size 0 by 0 when the device has neither media.
SIZE Get(GUISession& session);

// The angle of the page's rising diagonal, in whole degrees cut toward zero; 0 when the
// width is not above 0.
LONG DiagonalDegrees(SIZE extent);

} // namespace PaperExtent
