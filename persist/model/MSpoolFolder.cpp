#include "persist/model/MSpoolFolder.h"

#include "platform/kernel/OutsideFile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace {

struct Folder {
    // The folder as the process's own: a signal that ends the process removes it.
    OwnFolder own;
    bool retired = false;
    // A store of the folder kept an undo journal beside its file.
    bool journaled = false;
    // The names of the files told made in the folder and not removed since, with the
    // identity of those made as new (none for the rest).
    std::map<std::string, std::optional<KvFileIdentity>, std::less<>> files;
};

struct Folders {
    using Kept = std::map<std::string, Folder>;
    std::mutex lock;
    Kept kept;
    // Every folder the process made, kept or gone (the names are never made twice).
    std::set<std::string, std::less<>> made;
};

Folders& Known() {
    static Folders* folders = new Folders; // outlives every static user at exit
    return *folders;
}

std::string Normal(const std::string& name) {
    std::string text = std::filesystem::path(name).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Removes the folder when it is empty (the system refuses any other).
bool RemoveWhenEmpty(const std::string& folder) { return ::rmdir(folder.c_str()) == 0; }

// The names of the folders begin with it ("tarnspool-PID-N-XXXXXX").
const std::string kStem = "tarnspool";

// The extensions of the page files and the job's font files that the spooling filters write
// into their folders: copy page, manual duplex, reverse order, booklet.
constexpr std::string_view kSpoolExtensions[] = {".cpg", ".cft", ".dpg", ".dft",
                                                 ".rpg", ".rft", ".pg",  ".fnt"};

} // namespace

bool MSpoolFolder::IsSpoolFileName(std::string_view name) {
    // A store's undo journal lies beside its file under the file's name.
    constexpr std::string_view kJournal = "-journal";
    if (name.size() > kJournal.size() &&
        name.compare(name.size() - kJournal.size(), kJournal.size(), kJournal) == 0)
        name.remove_suffix(kJournal.size());
    // The base: the page's number (with the job's) in lower-case radix 16, no leading zero.
    const size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 8 || (name[0] == '0' && dot > 1))
        return false;
    for (size_t i = 0; i < dot; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    const std::string_view extension = name.substr(dot);
    return std::find(std::begin(kSpoolExtensions), std::end(kSpoolExtensions), extension) !=
           std::end(kSpoolExtensions);
}

std::string MSpoolFolder::Make(const std::string& parent) {
    int error = 0;
    return Make(parent, error);
}

std::string MSpoolFolder::Make(const std::string& parent, int& error) {
    if (parent.empty()) {
        error = ENOENT;
        return std::string();
    }
    const std::string folder = Normal(parent);
    RemoveLeftovers(folder);
    // The process id and a counter make the name unique among the process's folders, and
    // mkdtemp's random part among everyone's; the folder is made in one step, so a name taken
    // by anyone else is never reused.
    Folder made;
    if (!made.own.make(folder, kStem, error))
        return std::string();
    std::string name = made.own.path();
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    folders.made.insert(name);
    folders.kept[name] = std::move(made);
    return name;
}

void MSpoolFolder::RemoveLeftovers(const std::string& parent) {
    if (!parent.empty())
        removeOwnFolderLeftovers(Normal(parent), kStem, &MSpoolFolder::IsSpoolFileName);
}

void MSpoolFolder::Retire(const std::string& folder) {
    if (folder.empty())
        return;
    const std::string name = Normal(folder);
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    const auto found = folders.kept.find(name);
    if (found == folders.kept.end())
        return;
    // Asked once whatever the folder knows of its files: one that was told made and went by
    // other means would otherwise keep an empty folder for good.
    if (RemoveWhenEmpty(name))
        folders.kept.erase(found);
    else
        found->second.retired = true;
}

namespace {

// The kept folder that the file (a name as written) lies directly in, or the end of the
// kept folders; used under the folders' lock.
Folders::Kept::iterator KeptFolderOf(Folders& folders, const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash + 1 == file.size())
        return folders.kept.end();
    const std::string_view leaf = std::string_view(file).substr(slash + 1);
    if (leaf == "." || leaf == "..")
        return folders.kept.end();
    // Folders are kept under the names Make gave them, which are already normal.
    return folders.kept.find(file.substr(0, slash));
}

} // namespace

void MSpoolFolder::FileMade(const std::string& file) {
    if (file.empty())
        return;
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    const auto found = KeptFolderOf(folders, file);
    if (found != folders.kept.end())
        found->second.files.try_emplace(file.substr(file.rfind('/') + 1));
}

void MSpoolFolder::FileMade(const std::string& file, const KvFileIdentity& made) {
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    const auto found = KeptFolderOf(folders, file);
    if (found != folders.kept.end())
        found->second.files[file.substr(file.rfind('/') + 1)] = made;
}

MSpoolFolder::Opening MSpoolFolder::OpeningOf(const std::string& file) {
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    const auto found = KeptFolderOf(folders, file);
    if (found == folders.kept.end())
        return Opening::kAny;
    const auto known = found->second.files.find(std::string_view(file).substr(file.rfind('/') + 1));
    return known != found->second.files.end() && known->second ? Opening::kReopen : Opening::kMake;
}

bool MSpoolFolder::IsOwn(const std::string& file, const KvFileIdentity& opened) {
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    const auto found = KeptFolderOf(folders, file);
    if (found == folders.kept.end())
        return false;
    const auto known = found->second.files.find(std::string_view(file).substr(file.rfind('/') + 1));
    return known != found->second.files.end() && known->second && *known->second == opened;
}

bool MSpoolFolder::WasMadeHere(const std::string& folder) {
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    return folders.made.count(Normal(folder)) != 0;
}

void MSpoolFolder::FileRemoved(const std::string& file) {
    if (file.empty())
        return;
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    // The files of a spool are named directly in its folder as Make gave it: found as
    // written, without making the name normal first.
    auto found = KeptFolderOf(folders, file);
    std::string leaf;
    if (found != folders.kept.end()) {
        leaf = file.substr(file.rfind('/') + 1);
    } else {
        const std::filesystem::path normal(Normal(file));
        found = folders.kept.find(Normal(normal.parent_path().string()));
        leaf = normal.filename().string();
    }
    if (found == folders.kept.end())
        return;
    Folder& folder = found->second;
    folder.files.erase(leaf);
    if (folder.retired && folder.files.empty() && RemoveWhenEmpty(found->first))
        folders.kept.erase(found);
}

bool MSpoolFolder::HoldsAsWritten(const std::string& file) {
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    return KeptFolderOf(folders, file) != folders.kept.end();
}

void MSpoolFolder::JournalKept(const std::string& file) {
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    const auto found = KeptFolderOf(folders, file);
    if (found != folders.kept.end())
        found->second.journaled = true;
}

bool MSpoolFolder::MayHoldJournal(const std::string& file) {
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    const auto found = KeptFolderOf(folders, file);
    return found == folders.kept.end() || found->second.journaled;
}

bool MSpoolFolder::IsKept(const std::string& folder) {
    Folders& folders = Known();
    const std::lock_guard<std::mutex> hold(folders.lock);
    return folders.kept.count(Normal(folder)) != 0;
}
