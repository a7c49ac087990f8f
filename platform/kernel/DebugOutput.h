// What a thread tells the debugger while a module's entry runs is kept besides, so that the
// loader's report of a module that refused to load says why in the module's own words, not
// only that it refused; and what a program does a second time, which the module told the
// first time, may be kept from being told again.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <string>

namespace platform {

// While the object lives, the calling thread's debug texts are kept as well as shown (kept
// alone, when quiet); one made while another lives keeps them alone until it goes.
class TARN_PLATFORM_API DebugCapture {
public:
    explicit DebugCapture(bool quiet = false);
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // The last text told, as UTF-8; empty while none was.
    const std::string& last() const { return last_; }

private:
    friend bool keepDebugText(const std::string& text);
    std::string last_;
    DebugCapture* previous_;
    bool quiet_;
};

// Keeps a text told to the debugger in the calling thread's capture, if it has one: false
// when that capture is quiet, and the text is not to be shown.
bool keepDebugText(const std::string& text);

} // namespace platform
