/*
 * Reports notes to the debugger at most once per process for each distinct pair of text and
 * detail.
 */
#include "winnt40/DebugNote.h"

#include "platform/kernel/Kernel.h"

#include <mutex>
#include <set>
#include <utility>

void TellDebuggerOnce(const std::u16string& note, uint64_t detail) {
    static std::mutex toldLock;
    static std::set<std::pair<std::u16string, uint64_t>> told;
    {
        std::lock_guard<std::mutex> guard(toldLock);
        // emplace fails for a pair already recorded; the lock is released before
        // OutputDebugStringW is called.
        if (!told.emplace(note, detail).second)
            return;
    }
    OutputDebugStringW(note.c_str());
}

std::u16string PrinterNote(const char16_t* printer, size_t length, const std::string& text) {
    std::u16string note = u"printer '";
    note.append(printer, length);
    note += u"': ";
    // Each byte is widened as unsigned, so bytes from 0x80 become U+0080 to U+00FF instead of
    // sign-extended values.
    for (char c : text)
        note += char16_t(static_cast<unsigned char>(c));
    return note;
}
