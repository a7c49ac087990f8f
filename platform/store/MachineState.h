// The simulated machine's settings as the platform's own functions read them.
// Tests change them through platform/Machine.h.
#pragma once

#include "platform/store/Machine.h"

namespace machine::state {

UINT ansiCodePage();
UINT oemCodePage();
LANGID systemLanguage();
LANGID userLanguage();

} // namespace machine::state
