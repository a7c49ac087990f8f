// The one reader (and writer, below) of the files a person names to the host program (a job
// file, a font data file, a TrueType font, a settings record): it reads a regular file only,
// and no more of it than a file of its kind can hold, so that a folder, a device that never
// ends (/dev/zero), a pipe or a file far too large is refused at once with a sentence that
// says why, instead of aborting the program or growing its memory until none is left. A job
// file, which may be of any size, is opened by the same checks and read in parts by its
// reader.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class OutsideKind {
    kFontDataFile,   // a font storage location's ".tnd"
    kTrueTypeFont,   // a ".ttf"
    kSettingsRecord, // a settings record: its public part and its driver's extra bytes
};

// The largest file of a kind that is read, in bytes.
TARN_PLATFORM_API uint64_t outsideFileBound(OutsideKind kind);
// What a kind is called in a sentence ("a job file").
TARN_PLATFORM_API const char* outsideKindName(OutsideKind kind);

// The whole file at path (a POSIX path), or nullopt with the reason in problem, a sentence
// that names the file as given: "cannot read 'x': it is a folder". When given, systemError
// is set to the system's error number where a call to open or read the file failed (ENOENT
// for a missing file, EIO for a failing disk), and to 0 otherwise.
TARN_PLATFORM_API std::optional<std::vector<uint8_t>> readOutsideFile(const std::string& path,
                                                                      OutsideKind kind,
                                                                      std::string& problem,
                                                                      int* systemError = nullptr);

// The bytes of an open regular file of a kind, read to its end but never past the kind's
// bound: the one read of every reader of such a file (the host's commands, the machine's
// fonts). False with the system's error number in error when a read failed, or with 0 when
// the file holds more than the bound (nothing is read of one whose size says so).
TARN_PLATFORM_API bool readOutsideBytes(int fd, OutsideKind kind, std::vector<uint8_t>& bytes,
                                        int& error);

// Opens path for reading as readOutsideFile does (a regular file only), for a reader that
// takes it in parts whatever its size: the descriptor, with the file's size, or -1 with the
// reason in problem, a sentence that names the file as given, and errno the system's error
// number where a call failed (0 for a file refused for what it is).
TARN_PLATFORM_API int openOutsideFile(const std::string& path, uint64_t& size,
                                      std::string& problem);

// Whether path names the process's standard output: "-", /dev/stdout, /dev/fd/1 or
// /proc/self/fd/1, or the very regular file, pipe or socket that standard output is open on
// ("--out job.bin > job.bin"). A device is standard output only by those names: many opens
// share one device (/dev/null), and its being standard output's says nothing.
TARN_PLATFORM_API bool namesStandardOutput(const std::string& path);

// A file of the process's own that it keeps for a while beside another: a hidden name in
// folder made of the stem, the process's id and a count (".STEM.PID-N~"), made new and open
// for writing. A long stem is cut (at a character's boundary) so that the name stays within
// what a folder takes whatever the stem. It goes when the object does (unless it took another
// file's place first), and when a signal ends the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE),
// which then ends with that signal's status. From its making until it is in its place or gone
// (finished and held too) the process holds a lock of it, and it carries a mark of the
// program's that names its maker. One that a process ended outright left (SIGKILL, a crash)
// goes at the next making of an own file of any stem in that folder: a file of exactly that
// form, of this user's, with the mark, whose lock nobody holds and whose maker cannot live (no
// process has its id, or the one that has it now started later). A name alone never tells a
// leftover: a person's file of such a name stays, as does another user's.
class TARN_PLATFORM_API OwnFile {
public:
    OwnFile() = default;
    ~OwnFile() { remove(); }
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    // Makes the file; false with the system's error number.
    bool make(const std::string& folder, const std::string& stem, int& error);
    const std::string& path() const { return path_; }
    // The descriptor it is open on, -1 once closed.
    int descriptor() const { return fd_; }
    // Flushes its bytes to the disk; it stays open, and locked, until it is in its place or
    // gone. False with the system's error number.
    bool sync(int& error);
    // Puts it in target's place and closes it; from then on it is no file of the process's own.
    bool renameTo(const std::string& target, int& error);
    // Removes and closes it.
    void remove();

private:
    std::string path_;
    int fd_ = -1;
    int slot_ = -1; // its place among the files a signal removes
};

// A folder of the process's own that holds files it keeps for a while (a job's spool): a new
// folder "STEM-PID-N-XXXXXX" in parent, N a count of the process's and the X's random. Its
// maker empties and removes it; until the maker says it is gone (forget), a signal that ends
// the process (as for OwnFile) removes it with the files directly in it. While the process
// keeps it, it holds a lock of the folder, which carries the mark of an own file: the lock,
// not the process id (which a later process may have again, or which another pid namespace's
// sweeper cannot see), tells that it is in use. A folder that cannot be opened or locked is
// not made. One that a process ended outright left goes at the next sweep of its parent
// (removeOwnFolderLeftovers).
class TARN_PLATFORM_API OwnFolder {
public:
    OwnFolder() = default;
    // The folder stays: only the signal's removal and the lock go.
    ~OwnFolder() { forget(); }
    OwnFolder(OwnFolder&& other) noexcept;
    OwnFolder& operator=(OwnFolder&& other) noexcept;
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;

    // Makes the folder; false with the system's error number.
    bool make(const std::string& parent, const std::string& stem, int& error);
    const std::string& path() const { return path_; }
    // The folder went (or is no longer the process's to remove): a signal leaves it.
    void forget();

private:
    std::string path_;
    int fd_ = -1;   // the folder, locked while the process lives
    int slot_ = -1; // its place among the folders a signal removes
};

// Whether a file's name is one that the maker of a folder of the stem makes in it (a spool's
// page files): only such files are taken from a leftover.
using OwnFolderFileName = bool (*)(std::string_view name);

// Removes the folders of the stem that processes ended outright left directly in parent, with
// their files: a folder named exactly as OwnFolder names them and judged as an own file's
// leftover is (this user's, with the mark, its lock free, its maker unable to live), which
// holds only regular files that madeThere names. A folder that holds anything else is left
// whole; nothing else in parent is touched.
TARN_PLATFORM_API void removeOwnFolderLeftovers(const std::string& parent, const std::string& stem,
                                                OwnFolderFileName madeThere);

// The one writer of the files a person names to the host program (a job, a settings record,
// a picture). A command removes only what it made: a regular file (or a name not yet taken)
// is written as a new file beside it, flushed to the disk and renamed over it only once it
// is whole, so that a full disk, a failed job or a kill leaves the file there as it was; a
// device or a pipe is written straight and never removed. Every failure is a sentence that
// names the file as given and the system's reason: "cannot write 'x': No space left on
// device". A file that names standard output (namesStandardOutput) is written straight to
// the descriptor standard output was open on, which prepareOutsideFile keeps for it alone.
class TARN_PLATFORM_API OutsideFileWriter {
public:
    OutsideFileWriter();
    // Cancels what was not finished.
    ~OutsideFileWriter();
    OutsideFileWriter(const OutsideFileWriter&) = delete;
    OutsideFileWriter& operator=(const OutsideFileWriter&) = delete;

    // Makes ready to write path: for a regular file, the new file beside it (with the mode
    // of the file it will replace); for a device or a pipe, nothing yet. False with the
    // reason when the file cannot be written: its folder is missing or closed, it is a
    // folder, or it is a file the person may not write.
    bool begin(const std::string& path, std::string& problem);
    // Where the bytes go: the new file beside the target, or the target itself when it is
    // a device or a pipe. Someone else may write it (a job's output channel), then finish.
    const std::string& destination() const { return destination_; }
    bool writesStraight() const { return straight_; }
    // The descriptor standard output was open on, when the file is standard output (see
    // namesStandardOutput); -1 otherwise. Someone else may write it, then finish.
    int standardOutput() const { return standard_ ? fd_ : -1; }
    // The descriptor the new file beside a regular target was made with, open to read and
    // write: someone else may write it through this (a job's output channel), never by the new
    // file's name, which another process can reach. -1 for a device, a pipe or standard output.
    int newFileDescriptor() const {
        return !straight_ && replacement_ ? replacement_->descriptor() : -1;
    }
    // The file that is replaced (a link's target, not the link), or the device written.
    const std::string& target() const { return target_; }
    // Appends bytes to the destination (a device or a pipe is opened at the first write,
    // which waits for a pipe's reader).
    bool write(const void* bytes, size_t size, std::string& problem);
    // Flushes the bytes to the disk and puts the new file in the target's place (or, while
    // finished files are held, leaves it whole beside the target: holdFinishedOutsideFiles); a
    // device or a pipe is only closed. After a failure the new file is gone and the target is
    // as it was.
    bool finish(std::string& problem);
    // Removes the new file; the target is left as it was. A device or a pipe is only closed.
    void cancel();

private:
    bool fail(const std::string& why, std::string& problem);

    std::string given_;       // as the person named it, for the messages
    std::string target_;      // the file that is replaced (a link's target, not the link)
    std::string destination_; // where the bytes go
    std::unique_ptr<OwnFile> replacement_; // the new file beside a regular one
    int fd_ = -1;                          // a device's, a pipe's or standard output's
    bool straight_ = false;
    bool standard_ = false;
    bool begun_ = false;
};

// Keeps a file from every write for a person, by whatever name the person gives it (another
// path to it, a link, a second name of the same file): the machine's store and the files its
// database keeps beside it, which a job written over them would take with every printer.
// `what` says what the file is, as the refusal says it: "cannot write 'x': it is the machine's
// store 'machine.db'". The file need not exist yet.
TARN_PLATFORM_API void keepFromOutsideWrites(const std::string& path, const std::string& what);
// What the kept file that path leads to is, as the refusal says it ("the journal of the
// machine's store 's.db'"); empty when it leads to none. A folder a command would make for
// the files it writes is judged by it too: a folder where the database looks for its journal
// takes the store with it as surely as a file does.
TARN_PLATFORM_API std::string keptFileAt(const std::string& path);
// The same of the file a descriptor is open on (standard output, whichever name the shell
// opened it by); empty also for what is no regular file.
TARN_PLATFORM_API std::string keptFileOpenOn(int descriptor);

// From now on the files written for a person are finished whole and flushed beside their
// targets, but put in their places only by putHeldOutsideFilesInPlace, which the program
// calls once the command succeeded: a command that fails after it wrote them (a font it drew
// with could not be read, the store failed) leaves every file it was to replace as it was. A
// device, a pipe or standard output is written straight all the same. A signal that ends the
// process takes the held files along, as any new file.
TARN_PLATFORM_API void holdFinishedOutsideFiles();
// Puts each file held since in its target's place, in the order they were finished, and holds
// no more. All take their places or none do: false with the reason ("cannot write 'x': ...")
// of the first that could not be put there, with every file put in place before it put back
// as it was (a target that was not there goes again, and so does a folder made for them), and
// the later ones given up. A signal that ends the process meanwhile waits for what was put in
// place to be put back.
TARN_PLATFORM_API bool putHeldOutsideFilesInPlace(std::string& problem);
// Gives the held files up, and holds no more: their targets stay as they were, and a folder
// made meanwhile for such files (makeOutsideFolder) goes again where nothing else came in.
TARN_PLATFORM_API void dropHeldOutsideFiles();
// Makes the folder path for files written for a person (a sheet's pictures), unless it is
// there: false with the system's error number. While the files are held, a folder made here
// is as much the command's as they are, and goes with them when the command fails.
TARN_PLATFORM_API bool makeOutsideFolder(const std::string& path, int& error);

// Writes the whole file through an OutsideFileWriter; false with the reason.
TARN_PLATFORM_API bool writeOutsideFile(const std::string& path, const void* bytes, size_t size,
                                        std::string& problem);
// Whether path could be written now, without making or touching anything: a command checks
// it before it does work whose result would have nowhere to go. False with the reason.
TARN_PLATFORM_API bool checkOutsideFileWritable(const std::string& path, std::string& problem);
// The same check, by a command that will write path: when path names standard output, it is
// kept for the file's bytes alone from now on. What the process printed to it so far is
// flushed there, and whatever it prints to standard output later goes to standard error, so
// that a pipe's reader or a file gets the job or the record and nothing else.
TARN_PLATFORM_API bool prepareOutsideFile(const std::string& path, std::string& problem);
