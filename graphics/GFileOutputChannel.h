// A job output channel that writes the job into a file: the path is a Windows-style path or a
// host path. The first document opened on the channel creates the file (or empties one that
// is there); a document opened on it after that is appended, so that nothing written before
// is lost. Closing or aborting the channel closes the file and keeps what was written.
#pragma once

#include "graphics/GOutputChannel.h"
#include "kv/KvWString.h"

#include <cstdio>
#include <string>

class GFileOutputChannel : public GOutputChannel {
public:
    explicit GFileOutputChannel(const KvWString& path);
    // Closes the file.
    ~GFileOutputChannel() override;

    // The base's open, when the file can be opened for writing; 1 when it cannot.
    WORD Open(const KvWString& documentName) override;
    // The base's close, then the file's: 1 when what was written could not all be stored.
    WORD Close() override;
    // The base's abort; the file is closed.
    WORD Abort() override;
    // The path names no directory, and the directory that would hold the file is there.
    BOOL IsUsable() override;

    // The host path the channel writes to.
    const std::string& GetPath() const { return path_; }

protected:
    // Writes the bytes to the file; 1 when not all of them went, or when it is not open.
    WORD Deliver(const BYTE* data, DWORD count, DWORD& written) override;

private:
    // Closes the file: false when buffered bytes could not be stored.
    bool CloseFile();

    std::string path_;
    std::FILE* file_ = nullptr;
    bool created_ = false;
};
