// The private folders that spooling page filters keep their page and font files in: one per
// document pass, made under the printer's temporary directory with a name no other job of
// any process can have, and never made twice. Two jobs that number their pages alike then
// never meet each other's files, and a filter only ever removes what lies in its own folder.
//
// The folder is given up by its maker (Retire) once nothing more will be written into it;
// it goes as soon as it is empty, which is when the last of its files is removed, by
// whoever removes it (the store that deletes its file, the font database that deletes what
// it wrote) or at the retirement itself. A folder still in use is never removed, however
// empty it is. Folders are known by their file system name (MStoreFolder::FileName).
//
// The files made in a folder by those who tell of them (FileMade) are known by name until
// they are removed: a folder is asked to go only once none of them is left, not at every
// removal before (the system would refuse each such ask, and a page spool removes two files
// a page). A file made without being told of is found by the system's refusal as before.
//
// A file a spool makes in its folder is made as new (never over what stands at its name, a
// link included) and known by its identity: opened again, never through a link, it must be
// the file made, so that nothing put at its name since (a link to another file, another page
// of the job, another job's page) is taken for it (OpeningOf, FileMade, IsOwn).
//
// A signal that ends the process (Ctrl-C, SIGTERM, SIGHUP, SIGPIPE) removes the folders it
// still keeps with their files (OwnFolder); what a process ended outright left goes when a
// folder is next made in the same parent, or when a job sweeps its printers' parents.
#pragma once

#include "kv/KvBinaryFile.h"

#include <string>
#include <string_view>

class MSpoolFolder {
public:
    MSpoolFolder() = delete;

    // Makes a new folder directly in parent (a file system name) and answers its file system
    // name, or an empty text when none could be made (error: the system's error number).
    // The folders that processes ended outright left in parent go first (RemoveLeftovers).
    static std::string Make(const std::string& parent);
    static std::string Make(const std::string& parent, int& error);
    // Removes the spool folders, with their files, that processes ended outright (a kill,
    // a crash) left directly in parent: those named exactly as Make names them, of this
    // user's, with the mark of what the program made, whose lock nobody holds and whose maker
    // cannot live (removeOwnFolderLeftovers), and which hold nothing but the files a spool
    // makes (IsSpoolFileName). A folder that holds anything else is left whole. A folder this
    // process made goes with it when a signal ends it.
    static void RemoveLeftovers(const std::string& parent);
    // Whether a file's name is one that a spool makes in its folder: a page's number in
    // lower-case radix 16 with a spooling filter's page or font extension ("1a.rpg", "2.fnt"),
    // or the undo journal of such a store.
    static bool IsSpoolFileName(std::string_view name);
    // The maker will write nothing more into the folder: it goes now when it is empty, else
    // with its last file. Nothing for a folder this process did not make.
    static void Retire(const std::string& folder);
    // Tells that the file (a file system name) was made or opened in a spool folder: while
    // the folder knows of files in it that were not removed since, it is not asked to go.
    static void FileMade(const std::string& file);
    // The same for a file made as new there, with the identity it was made with.
    static void FileMade(const std::string& file, const KvFileIdentity& made);
    // How the file (a file system name) is opened: as any file outside the folders this
    // process keeps (kAny); made as new when it lies directly in one and was not told made
    // there since its last removal (kMake); otherwise opened again as the file made (kReopen,
    // never through a link, and checked with IsOwn).
    enum class Opening { kAny, kMake, kReopen };
    static Opening OpeningOf(const std::string& file);
    // Whether the file opened (its identity) is the one made under the name in a kept folder.
    static bool IsOwn(const std::string& file, const KvFileIdentity& opened);
    // Whether this process made the folder (a file system name), kept or gone since.
    static bool WasMadeHere(const std::string& folder);
    // Tells that the file (a file system name) was removed: its folder goes when it is a
    // retired spool folder that is now empty.
    static void FileRemoved(const std::string& file);
    // Whether the folder is one this process made and still keeps.
    static bool IsKept(const std::string& folder);
    // Whether the file (a file system name as written, not normalised) lies directly in a
    // folder this process made and still keeps. Only the folder's maker names files there,
    // so such a name has no other case to look for.
    static bool HoldsAsWritten(const std::string& file);
    // A store keeps an undo journal beside the file (a file system name as written).
    static void JournalKept(const std::string& file);
    // Whether a journal may lie beside the file: false only for a file directly in a folder
    // this process made and still keeps, where no store ever kept one. Such a folder was new
    // and only its maker names files there, so nothing else can have left a journal in it.
    static bool MayHoldJournal(const std::string& file);
};
