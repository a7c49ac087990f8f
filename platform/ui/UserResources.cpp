// The user interface's resources (strings, bitmaps, images), and the calls the platform
// records instead of carrying out: WinHelp and program starts.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/PaintServices.h"
#include "platform/ui/Window.h"

#include <cstring>

namespace platform::ui {
namespace {

// Holds the calls that are recorded instead of carried out. WinExec returns programAnswer, which
// stays 33 until setProgramStartAnswer changes it or forgetRecords restores it.
struct Records {
    std::mutex lock;
    std::vector<desktop::HelpCall> help;
    std::vector<desktop::ProgramStart> programs;
    UINT programAnswer = 33;
};

// The pointer is never deleted, so the records stay usable for calls made while other statics are
// being destroyed at exit.
Records& records() {
    static Records* r = new Records;
    return *r;
}

// The text of a string resource, read in place: its characters and their count.
bool findString(HINSTANCE instance, UINT id, const char16_t*& text, size_t& length) {
    // String resources are stored in blocks of 16, and each block's resource number is the id
    // divided by 16 plus one. For example, id 35 is in block 3 (35 >> 4 is 2, plus 1), at entry 35
    // & 15 = 3.
    HRSRC block = FindResourceW(instance, MAKEINTRESOURCEW((id >> 4) + 1), RT_STRING);
    if (!block)
        return false;
    auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, block)));
    size_t size = SizeofResource(instance, block);
    size_t offset = 0;
    // Each entry is a 16-bit character count followed by that many UTF-16 units. The loop skips
    // the earlier entries of the block to reach entry id & 15.
    for (UINT i = 0; i <= (id & 15); ++i) {
        // A block too short for the count or the text makes the string not found, so the loop
        // never reads past the resource's size.
        if (offset + 2 > size)
            return false;
        uint16_t count;
        std::memcpy(&count, data + offset, 2);
        offset += 2;
        if (offset + size_t{count} * 2 > size)
            return false;
        if (i == (id & 15)) {
            text = reinterpret_cast<const char16_t*>(data + offset);
            length = count;
            // An entry with no characters counts as not found.
            return count > 0;
        }
        offset += size_t{count} * 2;
    }
    return false;
}

} // namespace

// Clears both lists and restores WinExec's default answer under the lock, so the next run starts
// with no recorded calls.
void forgetRecords() {
    std::lock_guard<std::mutex> guard(records().lock);
    records().help.clear();
    records().programs.clear();
    records().programAnswer = 33;
}

} // namespace platform::ui

namespace desktop {

// Returns a copy taken under the lock, so the caller can read it while other calls keep recording.
std::vector<HelpCall> helpCalls() {
    std::lock_guard<std::mutex> guard(platform::ui::records().lock);
    return platform::ui::records().help;
}

std::vector<ProgramStart> programStarts() {
    std::lock_guard<std::mutex> guard(platform::ui::records().lock);
    return platform::ui::records().programs;
}

void setProgramStartAnswer(UINT answer) {
    std::lock_guard<std::mutex> guard(platform::ui::records().lock);
    platform::ui::records().programAnswer = answer;
}

} // namespace desktop

extern "C" {

int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = nullptr;
    size_t length = 0;
    bool found = platform::ui::findString(instance, id, text, length);
    // With size 0, the buffer receives a pointer into the resource rather than characters.
    if (size == 0) {
        // The caller gets the resource's own read-only text, which has no terminator.
        *reinterpret_cast<const char16_t**>(buffer) = found ? text : nullptr;
        return found ? static_cast<int>(length) : 0;
    }
    // A negative size returns 0 without writing to the buffer.
    if (size < 0)
        return 0;
    if (!found) {
        buffer[0] = 0;
        return 0;
    }
    // One unit is kept for the terminator. For example, a 10-character string with size 5 copies 4
    // characters and returns 4.
    size_t n = std::min<size_t>(length, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text, n * 2);
    buffer[n] = 0;
    return static_cast<int>(n);
}

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    const char16_t* text = nullptr;
    size_t length = 0;
    if (!platform::ui::findString(instance, id, text, length)) {
        buffer[0] = 0;
        return 0;
    }
    std::string narrow = platform::Unicode::toAnsi(std::u16string_view(text, length));
    // The count here is in bytes of the converted text, not in characters of the resource.
    size_t n = std::min<size_t>(narrow.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, narrow.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    if (!instance || !name)
        return nullptr;
    HRSRC found = FindResourceW(instance, name, RT_BITMAP);
    if (!found)
        return nullptr;
    const auto& paint = platform::ui::paintServices();
    if (!paint.bitmapFromResource)
        return nullptr;
    // The paint service gets the resource's raw bytes and their size. Without that service, no
    // bitmap is made.
    return paint.bitmapFromResource(LockResource(LoadResource(instance, found)),
                                    SizeofResource(instance, found));
}

// The width, height and flags are ignored, and each type goes to its own loader.
HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT) {
    switch (type) {
    case IMAGE_BITMAP:
        return LoadBitmapW(instance, name);
    case IMAGE_ICON:
        return LoadIconW(instance, name);
    case IMAGE_CURSOR:
        return LoadCursorW(instance, name);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

BOOL WINAPI WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data) {
    desktop::HelpCall call;
    call.window = window;
    call.file = helpFile ? helpFile : "";
    call.command = command;
    call.data = data;
    // For these two commands, data points to pairs of DWORDs (a control id, then a help id) that
    // end at a zero control id. At most 4096 pairs are read.
    if ((command == HELP_WM_HELP || command == HELP_CONTEXTMENU) && data) {
        const auto* pairs = reinterpret_cast<const DWORD*>(data);
        for (size_t i = 0; i < 4096 && pairs[2 * i] != 0; ++i)
            call.ids.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
    }
    // The lock is taken only to append, after the call has been built.
    std::lock_guard<std::mutex> guard(platform::ui::records().lock);
    platform::ui::records().help.push_back(std::move(call));
    return TRUE;
}

BOOL WINAPI WinHelpW(HWND window, LPCWSTR helpFile, UINT command, ULONG_PTR data) {
    // The converted name lives in file until WinHelpA returns, so its c_str stays valid. A null
    // name stays null and is recorded as empty.
    std::string file = helpFile ? platform::Unicode::toAnsi(helpFile) : std::string();
    return WinHelpA(window, helpFile ? file.c_str() : nullptr, command, data);
}

UINT WINAPI WinExec(LPCSTR commandLine, UINT show) {
    std::lock_guard<std::mutex> guard(platform::ui::records().lock);
    // Nothing is started; the command line (empty when null) and the show value are only recorded.
    platform::ui::records().programs.push_back({commandLine ? commandLine : "", show});
    return platform::ui::records().programAnswer;
}

} // extern "C"
