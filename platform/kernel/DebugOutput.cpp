#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"

#include <cstdio>
#include <string>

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
    const std::string out = "[debug] " + platform::Unicode::toUtf8(line) + "\n";
    std::fputs(out.c_str(), stderr);
}

} // extern "C"
