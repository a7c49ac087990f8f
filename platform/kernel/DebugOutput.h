// What a thread tells the debugger while a module's entry runs is kept besides, so that the
// loader's report of a module that refused to load says why in the module's own words, not
// only that it refused.
#pragma once

#include <string>

namespace platform {

// While the object lives, the calling thread's debug texts are kept as well as shown; one
// made while another lives keeps them alone until it goes.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // The last text told, as UTF-8; empty while none was.
    const std::string& last() const { return last_; }

private:
    friend void keepDebugText(const std::string& text);
    std::string last_;
    DebugCapture* previous_;
};

// Keeps a text told to the debugger in the calling thread's capture, if it has one.
void keepDebugText(const std::string& text);

} // namespace platform
