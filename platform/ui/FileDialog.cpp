// The open-file dialog, answered from the desktop's script: the answer is checked as the
// dialog checks what a person picks, then written into the caller's record.
#include "platform/ui/FileDialog.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Kernel.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform::ui {
namespace {

// State shared by all threads under the lock: the script that answers dialogs and the requests
// made so far, in the order they were made.
struct FileDialogs {
    std::mutex lock;
    std::function<desktop::OpenFileAnswer(const desktop::OpenFileRequest&)> script;
    std::vector<desktop::OpenFileRequest> requests;
};

FileDialogs& fileDialogs() {
    // Allocated once and never destroyed, so it stays usable during static destruction.
    static FileDialogs* d = new FileDialogs;
    return *d;
}

// Kept per thread, so CommDlgExtendedError reports the last failure on the calling thread.
thread_local DWORD gLastError = 0;

// Records the error and returns FALSE, so callers can return fail(...) directly.
DWORD fail(DWORD error) {
    gLastError = error;
    return FALSE;
}

// The filter's pairs of texts: a text, its patterns, ..., ended by an empty text.
std::vector<std::pair<std::u16string, std::u16string>> filtersOf(LPCWSTR filter) {
    // A null or empty filter gives no pairs.
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    for (const char16_t* at = filter; at && *at;) {
        std::u16string text(at);
        at += text.size() + 1;
        std::u16string patterns(at);
        at += patterns.size() + (*at ? 1 : 0);
        pairs.emplace_back(std::move(text), std::move(patterns));
    }
    return pairs;
}

// True only when the path exists and is a directory exactly when `directory` asks for one.
bool exists(const std::u16string& path, bool directory) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == directory;
}

// Adds a backslash unless the directory is empty or already ends in a separator: "C:\docs" and
// "a.txt" give "C:\docs\a.txt".
std::u16string joined(std::u16string directory, const std::u16string& name) {
    if (!directory.empty() && directory.back() != u'\\' && directory.back() != u'/')
        directory += u'\\';
    return directory + name;
}

// Whether the dialog would let the person leave with this answer.
bool acceptable(const OPENFILENAMEW& record, const desktop::OpenFileAnswer& answer) {
    if (answer.names.empty() || answer.directory.empty())
        return false;
    if (answer.names.size() > 1 && !(record.Flags & OFN_ALLOWMULTISELECT))
        return false;
    // Either existence flag requires the directory to exist; only OFN_FILEMUSTEXIST also requires
    // each file to exist.
    if ((record.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !exists(answer.directory, true))
        return false;
    for (const std::u16string& name : answer.names) {
        // Names must be bare, with no separator, because they are joined to the directory.
        if (name.empty() || name.find_first_of(u"\\/") != std::u16string::npos)
            return false;
        if ((record.Flags & OFN_FILEMUSTEXIST) && !exists(joined(answer.directory, name), false))
            return false;
    }
    return true;
}

} // namespace

// After this, later dialogs get a default-constructed answer and the request list starts empty.
void forgetFileDialogs() {
    std::lock_guard<std::mutex> guard(fileDialogs().lock);
    fileDialogs().script = nullptr;
    fileDialogs().requests.clear();
}

} // namespace platform::ui

namespace desktop {

void setOpenFileScript(std::function<OpenFileAnswer(const OpenFileRequest&)> script) {
    std::lock_guard<std::mutex> guard(platform::ui::fileDialogs().lock);
    platform::ui::fileDialogs().script = std::move(script);
}

std::vector<OpenFileRequest> openFileRequests() {
    std::lock_guard<std::mutex> guard(platform::ui::fileDialogs().lock);
    // Returns a copy taken under the lock, so the caller can read it while dialogs keep running.
    return platform::ui::fileDialogs().requests;
}

} // namespace desktop

using platform::ui::fail;

extern "C" {

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW record) {
    // Cleared first so that a cancelled or refused dialog leaves the error at 0.
    platform::ui::gLastError = 0;
    // Both the full record and the older one without its last three fields are accepted.
    if (!record || (record->lStructSize != sizeof(OPENFILENAMEW) &&
                    record->lStructSize != OPENFILENAME_SIZE_VERSION_400W))
        return fail(CDERR_STRUCTSIZE);
    if (!record->lpstrFile || record->nMaxFile == 0)
        return fail(CDERR_INITIALIZATION);
    desktop::OpenFileRequest request;
    request.owner = record->hwndOwner;
    request.title = record->lpstrTitle ? record->lpstrTitle : u"";
    request.filters = platform::ui::filtersOf(record->lpstrFilter);
    request.filterIndex = record->nFilterIndex;
    request.initialDirectory = record->lpstrInitialDir ? record->lpstrInitialDir : u"";
    size_t shown = 0;
    // The initial name is read only up to nMaxFile characters or the first zero, whichever comes
    // first.
    while (shown < record->nMaxFile && record->lpstrFile[shown])
        ++shown;
    request.file.assign(record->lpstrFile, shown);
    request.flags = record->Flags;

    // The script is copied under the lock and called after the lock is released, so the script may
    // itself call setOpenFileScript or openFileRequests without locking the non-recursive mutex
    // twice.
    std::function<desktop::OpenFileAnswer(const desktop::OpenFileRequest&)> script;
    {
        std::lock_guard<std::mutex> guard(platform::ui::fileDialogs().lock);
        platform::ui::fileDialogs().requests.push_back(request);
        script = platform::ui::fileDialogs().script;
    }
    // Modal over its owner, as every dialog is.
    HWND owner = record->hwndOwner ? GetAncestor(record->hwndOwner, GA_ROOT) : nullptr;
    // The owner is re-enabled only if this call disabled it; an owner that was already disabled
    // stays that way.
    bool reenable = owner && IsWindowEnabled(owner);
    if (reenable)
        EnableWindow(owner, FALSE);
    // With no script set, a default-constructed answer is used.
    desktop::OpenFileAnswer answer = script ? script(request) : desktop::OpenFileAnswer{};
    if (reenable)
        EnableWindow(owner, TRUE);
    if (!answer.chosen)
        return FALSE;
    // A refused answer counts as a cancel: FALSE is returned and the error stays 0.
    if (!platform::ui::acceptable(*record, answer)) {
        std::fprintf(stderr, "[dialog] the open-file dialog refused its answer: cancelled\n");
        return FALSE;
    }

    // One file: its whole path. Several: the directory, then each name.
    std::u16string result;
    WORD offset = 0, extension = 0;
    if (answer.names.size() == 1) {
        result = platform::ui::joined(answer.directory, answer.names[0]);
        // Worked: "C:\docs\a.txt" has 13 characters and "a.txt" has 5, so offset is 8; the dot at
        // 1 gives extension 8 + 1 + 1 = 10. A name without a dot points extension at the
        // terminating zero.
        offset = static_cast<WORD>(result.size() - answer.names[0].size());
        size_t dot = answer.names[0].rfind(u'.');
        extension =
            static_cast<WORD>(dot == std::u16string::npos ? result.size() : offset + dot + 1);
        result.push_back(0);
    } else {
        result = answer.directory;
        result.push_back(0);
        // A directory "C:\d" and its zero take 4 + 1 characters, so offset is 5, where the first
        // name starts.
        offset = static_cast<WORD>(result.size());
        for (const std::u16string& name : answer.names) {
            result += name;
            result.push_back(0);
        }
    }
    // The extra zero ends the list, and result.size() counts both zeros against nMaxFile.
    result.push_back(0);
    if (result.size() > record->nMaxFile) {
        // The characters needed go into the first two bytes of the buffer.
        const WORD needed = static_cast<WORD>(std::min<size_t>(result.size(), 0xFFFF));
        std::memcpy(record->lpstrFile, &needed, sizeof needed);
        return fail(FNERR_BUFFERTOOSMALL);
    }
    std::copy(result.begin(), result.end(), record->lpstrFile);
    record->nFileOffset = offset;
    record->nFileExtension = extension;
    // A zero filter index from the script leaves the caller's value unchanged.
    if (answer.filterIndex)
        record->nFilterIndex = answer.filterIndex;
    if (record->lpstrFileTitle && record->nMaxFileTitle > 0) {
        // The title is always the first name, cut to nMaxFileTitle - 1 characters so that its zero
        // fits.
        const std::u16string& title = answer.names[0];
        size_t n = std::min<size_t>(title.size(), record->nMaxFileTitle - 1);
        std::copy_n(title.begin(), n, record->lpstrFileTitle);
        record->lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

DWORD WINAPI CommDlgExtendedError(void) { return platform::ui::gLastError; }

} // extern "C"
