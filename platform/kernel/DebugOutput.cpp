/*
 * OutputDebugStringW flattens each text to one UTF-8 line and writes it to standard error after
 * "[debug] ", unless the calling thread's innermost DebugCapture is quiet. Captures stack per
 * thread: each constructor pushes itself onto tCapture and its destructor restores the one it
 * covered, so they must end in reverse order of creation.
 */
#include "platform/kernel/DebugOutput.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"

#include <cstdio>
#include <string>

namespace platform {
namespace {

thread_local DebugCapture* tCapture = nullptr;

} // namespace

DebugCapture::DebugCapture(bool quiet) : previous_(tCapture), quiet_(quiet) { tCapture = this; }

DebugCapture::~DebugCapture() { tCapture = previous_; }

bool keepDebugText(const std::string& text) {
    if (!tCapture)
        return true;
    tCapture->last_ = text;
    // Only the innermost capture keeps the text; an outer one keeps what it last held before the
    // inner one began.
    return !tCapture->quiet_;
}

} // namespace platform

extern "C" {

void WINAPI OutputDebugStringW(LPCWSTR text) {
    if (!text)
        return;
    std::u16string line(text);
    // One text, one line: a line end inside it would read as a second message.
    while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r'))
        line.pop_back();
    for (char16_t& c : line)
        if (c == u'\n' || c == u'\r')
            c = u' ';
    const std::string said = platform::Unicode::toUtf8(line);
    if (!platform::keepDebugText(said))
        return;
    const std::string out = "[debug] " + said + "\n";
    std::fputs(out.c_str(), stderr);
}

} // extern "C"
