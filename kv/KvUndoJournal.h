// What a file held before a session of changes, kept beside it in "<file>-journal" until
// every change of the session is in the file, so that a session cut short (the process
// killed, the machine stopped) is undone when the file is taken next, instead of leaving a
// file that is part old and part new.
//
// The journal holds a header of 24 bytes: the magic "TarnUndo", the file's length when the
// session began (8 bytes), 4 reserved bytes and the CRC-32 of the 20 bytes before it. Then
// entries, one for each page of the file (KvBinaryFile::kPageSize bytes) that the session
// changes, saved before the page first changes: the page's offset (8 bytes), the length
// saved (4 bytes, the page or what of it lay before the old end), the CRC-32 of the 12 bytes
// before it and the bytes, then the bytes. The journal is on the disk before the bytes it
// saves change in the file (one sync for each flush of the file), and the file is on the
// disk before the journal goes; an entry cut short was never needed. Nothing else is
// synced: a process killed anywhere loses only its session, and so does a machine that
// stops.
//
// A journal exists only while a session runs. Finding one means the session before was cut
// short: its entries are written back, the file is cut to its old length, and the journal
// goes. A journal whose header is cut short was being made: nothing of the file had
// changed yet.
//
// Only one process may take a file at a time: the file is locked (an advisory lock that
// the system drops with the process) while it is taken.
#pragma once

#include "kv/KvBinaryFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class KvUndoJournal : public KvWriteGuard {
public:
    enum class Recovery {
        kClean,  // no session was cut short
        kUndone, // a session was cut short, and the file is as it was before it
        kInUse,  // another process has the file
        kFailed, // a session was cut short and could not be undone; error() tells why
    };
    static constexpr char kSuffix[] = "-journal";
    static constexpr size_t kHeaderSize = 24;

    explicit KvUndoJournal(std::string file);
    // Lets the file go. A journal of a session not committed stays, to be undone.
    ~KvUndoJournal() override;
    KvUndoJournal(const KvUndoJournal&) = delete;
    KvUndoJournal& operator=(const KvUndoJournal&) = delete;

    // Takes the file for this process (making it when it does not exist) and undoes the
    // session a journal beside it tells of. A file that cannot be opened for writing is
    // not taken (taken() false): kClean, and its opening tells what is wrong.
    Recovery acquire();
    // Starts a session: from now on the journal exists until commit. Nothing when one runs.
    [[nodiscard]] bool begin();
    // Saves the pages of the range that the session has not saved yet and that lay in the
    // file when it began; begins the session first. Once a journal write failed, refuses
    // every write of the session from then on.
    bool beforeWrite(int fd, uint64_t offset, size_t length) override;
    // The same for several ranges, with one sync of the journal for them all.
    bool beforeWrites(int fd, const std::vector<std::pair<uint64_t, size_t>>& ranges) override;
    // The file is about to be emptied and made anew: the journal tells of an empty file
    // from now on, so that what the session did before is not brought back over the
    // emptied file.
    [[nodiscard]] bool restartEmpty();
    // Takes the file again after it was made anew under its name.
    [[nodiscard]] bool reacquire();
    // Every change of the session is in the file (written and closed): puts it on the disk
    // and ends the session, removing the journal.
    [[nodiscard]] bool commit();

    // Whether the file is taken: a file that cannot be opened for writing is not, and gets
    // no journal either.
    bool taken() const { return lock_ >= 0; }
    bool active() const { return journal_ >= 0; }
    const std::string& error() const { return error_; }
    const std::string& journalName() const { return journalName_; }

private:
    bool fail(const std::string& what);
    [[nodiscard]] bool writeHeader(int fd, uint64_t length);
    [[nodiscard]] bool syncFolder();
    Recovery undo();

    std::string file_;
    std::string journalName_;
    int lock_ = -1;    // the file, locked while taken
    int journal_ = -1; // the journal while a session runs
    uint64_t oldLength_ = 0;
    std::unordered_set<uint64_t> saved_; // pages saved in this session
    bool folderSynced_ = false;          // the journal's name is on the disk
    // A write to the journal failed, perhaps part way through an entry: it refuses every
    // later write of the session, and its commit.
    bool broken_ = false;
    std::string error_;
};
