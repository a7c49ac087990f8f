// A job output channel that writes the job into a file: the path is a Windows-style path or a
// host path. The first document opened on the channel creates the file (or empties one that
// is there); a document opened on it after that is appended, so that nothing written before
// is lost. Closing or aborting the channel closes the file and keeps what was written.
//
// The bytes are gathered and go to the file in writes of kBufferSize, and whatever is
// gathered goes at the end of each side the drivers bracket (EndDocument), so that a write
// that fails is still answered within the side whose bytes it held.
#pragma once

#include "graphics/GOutputChannel.h"
#include "kv/KvWString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class GFileOutputChannel : public GOutputChannel {
public:
    // A job of pictures runs to megabytes a page: one write a 64 KiB block rather than one a
    // 4 KiB one halves the time such a job takes to reach its file.
    static constexpr size_t kBufferSize = size_t{64} * 1024;

    explicit GFileOutputChannel(const KvWString& path);
    // A channel into a descriptor that is open already (a process's standard output): each
    // document writes on where the last ended, and the channel never makes, empties or
    // closes what the descriptor is open on. name names it in messages.
    GFileOutputChannel(const KvWString& name, int descriptor);
    // Stores what is gathered and closes the file.
    ~GFileOutputChannel() override;

    // The base's open, when the file can be opened for writing; 1 when it cannot.
    WORD Open(const KvWString& documentName) override;
    // The base's end of a side, once the bytes gathered are in the file: 1 when they could
    // not all be stored.
    WORD EndDocument() override;
    // The base's close, then the file's: 1 when what was written could not all be stored.
    WORD Close() override;
    // The base's abort; the file is closed.
    WORD Abort() override;
    // The channel was given a descriptor, or its path names no directory and the directory
    // that would hold the file is there.
    BOOL IsUsable() override;

    // The host path the channel writes to.
    const std::string& GetPath() const { return path_; }
    // The system's error number (errno) of the first write, open or close that failed; 0
    // while none did. Once a write failed, every later one answers 1 too: the file lacks
    // bytes, and what comes after them would only make it look whole.
    int GetSystemError() const { return systemError_; }

protected:
    // Gathers the bytes for the file; 1 when they cannot be stored, or when it is not open.
    WORD Deliver(const BYTE* data, DWORD count, DWORD& written) override;

private:
    // Writes out what is gathered: false when it could not all be stored.
    bool Store();
    // Writes bytes to the file: false (with the error kept) when not all of them went.
    bool WriteOut(const uint8_t* data, size_t count);
    // Stores what is gathered and closes the file: false when something could not be stored.
    bool CloseFile();

    std::string path_;
    int given_ = -1; // the descriptor the channel was given, or -1 for a path
    int fd_ = -1;
    bool created_ = false;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t fill_ = 0;
    int systemError_ = 0;
};
