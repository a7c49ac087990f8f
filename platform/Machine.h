// The simulated machine, as tests and the host program arrange it. Everything a test
// needs to set up about the platform (a message-box answer, the code page, the system
// version, a failing call) goes through this one interface.
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <vector>

namespace machine {

struct MessageBoxRecord {
    std::u16string caption; // the A functions' texts converted from the ANSI code page
    std::u16string text;
    UINT style = 0;
};

// Message boxes: every call is recorded in order; the answer is IDOK unless set.
TARN_PLATFORM_API void setMessageBoxAnswer(int answer);
TARN_PLATFORM_API std::vector<MessageBoxRecord> messageBoxes();
TARN_PLATFORM_API void clearMessageBoxes();
// Whether message boxes are also written to standard error (on by default).
TARN_PLATFORM_API void setMessageBoxEcho(bool echo);

// Code pages and languages of the machine.
TARN_PLATFORM_API void setAnsiCodePage(UINT codePage);
TARN_PLATFORM_API void setOemCodePage(UINT codePage);
TARN_PLATFORM_API void setSystemLanguage(LANGID language);
TARN_PLATFORM_API void setUserLanguage(LANGID language);

// The system version that GetVersionExW and GetVersion answer.
struct SystemVersion {
    DWORD major = 5;
    DWORD minor = 0;
    DWORD build = 2195;
    DWORD platformId = 2;
    std::u16string servicePack;
};
TARN_PLATFORM_API void setSystemVersion(const SystemVersion& version);
TARN_PLATFORM_API SystemVersion systemVersion();

// Failure injection: the named platform function fails (with the given last error)
// on each of its next `times` calls. Names are the Windows function names.
TARN_PLATFORM_API void failNext(const char* function, DWORD lastError, int times = 1);
TARN_PLATFORM_API void clearFailures();
// Used by the platform's own functions: consumes one injected failure of `function`,
// sets the last error and answers true when the call must fail.
TARN_PLATFORM_API bool consumeFailure(const char* function);

// Puts every setting above back to the machine's defaults, and the C runtime's locale
// back to "C".
TARN_PLATFORM_API void reset();

} // namespace machine
