// The one reader (and writer, below) of the files a person names to the host program (a job
// file, a font data file, a TrueType font, a settings record): it reads a regular file only,
// and no more of it than a
// file of its kind can hold, so that a folder, a device that never ends (/dev/zero), a pipe
// or a file far too large is refused at once with a sentence that says why, instead of
// aborting the program or growing its memory until none is left.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class OutsideKind {
    kJobFile,        // what a render command or a port wrote
    kFontDataFile,   // a font storage location's ".tnd"
    kTrueTypeFont,   // a ".ttf"
    kSettingsRecord, // a settings record: its public part and its driver's extra bytes
};

// The largest file of a kind that is read, in bytes.
TARN_PLATFORM_API uint64_t outsideFileBound(OutsideKind kind);
// What a kind is called in a sentence ("a job file").
TARN_PLATFORM_API const char* outsideKindName(OutsideKind kind);

// The whole file at path (a POSIX path), or nullopt with the reason in problem, a sentence
// that names the file as given: "cannot read 'x': it is a folder".
TARN_PLATFORM_API std::optional<std::vector<uint8_t>>
readOutsideFile(const std::string& path, OutsideKind kind, std::string& problem);

// The one writer of the files a person names to the host program (a job, a settings record,
// a picture). A command removes only what it made: a regular file (or a name not yet taken)
// is written as a new file beside it, flushed to the disk and renamed over it only once it
// is whole, so that a full disk, a failed job or a kill leaves the file there as it was; a
// device or a pipe is written straight and never removed. Every failure is a sentence that
// names the file as given and the system's reason: "cannot write 'x': No space left on
// device".
class TARN_PLATFORM_API OutsideFileWriter {
public:
    OutsideFileWriter() = default;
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
    // Appends bytes to the destination (a device or a pipe is opened at the first write,
    // which waits for a pipe's reader).
    bool write(const void* bytes, size_t size, std::string& problem);
    // Flushes the bytes to the disk and puts the new file in the target's place; a device
    // or a pipe is only closed. After a failure the new file is gone and the target is as
    // it was.
    bool finish(std::string& problem);
    // Removes the new file; the target is left as it was. A device or a pipe is only closed.
    void cancel();

private:
    bool fail(const std::string& why, std::string& problem);

    std::string given_;       // as the person named it, for the messages
    std::string target_;      // the file that is replaced (a link's target, not the link)
    std::string destination_; // where the bytes go
    int fd_ = -1;
    bool straight_ = false;
    bool begun_ = false;
};

// Writes the whole file through an OutsideFileWriter; false with the reason.
TARN_PLATFORM_API bool writeOutsideFile(const std::string& path, const void* bytes, size_t size,
                                        std::string& problem);
// Whether path could be written now, without making or touching anything: a command checks
// it before it does work whose result would have nowhere to go. False with the reason.
TARN_PLATFORM_API bool checkOutsideFileWritable(const std::string& path, std::string& problem);
