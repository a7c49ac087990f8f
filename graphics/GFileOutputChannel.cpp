/*
 * Implements the file channel: Open makes the descriptor (a copy of a given one, or the path
 * opened with truncation the first time and appending afterwards), Deliver gathers bytes in the
 * buffer, and Store and WriteOut move them to the file. EndDocument, Close, Abort and the
 * destructor all flush the gathered bytes through Store. The first system error is kept in
 * systemError_ and makes every later write fail.
 */
#include "graphics/GFileOutputChannel.h"

#include "model/StringConversions.h"
#include "platform/kernel/WinPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace {

// The base channel takes a narrow name for its messages.
KvCString NarrowName(const KvWString& path) {
    KvCString name;
    NarrowString(path, name);
    return name;
}

} // namespace

GFileOutputChannel::GFileOutputChannel(const KvWString& path)
    : GOutputChannel(NarrowName(path)),
      path_(platform::WinPath::toPosix(std::u16string_view(path.data(), path.length()))) {}

GFileOutputChannel::GFileOutputChannel(const KvWString& name, int descriptor)
    : GOutputChannel(NarrowName(name)), given_(descriptor) {}

GFileOutputChannel::~GFileOutputChannel() { CloseFile(); }

WORD GFileOutputChannel::Open(const KvWString& documentName) {
    // Refuses to open twice, and refuses when there is neither a path nor a given descriptor.
    if (GetState() != kClosed || (path_.empty() && given_ < 0))
        return 1;
    // A copy of a given descriptor: closing it leaves the given one open.
    fd_ = given_ >= 0
              ? ::fcntl(given_, F_DUPFD_CLOEXEC, 3)
              : ::open(path_.c_str(),
                       O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (created_ ? O_APPEND : O_TRUNC),
                       0666);
    // errno is saved at once, before any other call can overwrite it.
    if (fd_ < 0) {
        systemError_ = errno;
        return 1;
    }
    // Set only after a successful open, so a first open that fails still truncates on the next
    // try; every later open appends.
    created_ = true;
    // The buffer is made once and reused by later documents; only the fill is reset.
    if (!buffer_)
        buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
    fill_ = 0;
    return GOutputChannel::Open(documentName);
}

WORD GFileOutputChannel::EndDocument() {
    const WORD answer = GOutputChannel::EndDocument();
    // Flushed only while a file is open; a store failure overrides the base's answer with 1.
    if (fd_ >= 0 && !Store())
        return 1;
    return answer;
}

WORD GFileOutputChannel::Close() {
    const WORD answer = GOutputChannel::Close();
    // The file is closed even when the base's close failed; a store or close failure answers 1,
    // otherwise the base's answer stands.
    if (!CloseFile())
        return 1;
    return answer;
}

WORD GFileOutputChannel::Abort() {
    const WORD answer = GOutputChannel::Abort();
    // Gathered bytes are still stored on abort, but a failure there does not change the answer.
    CloseFile();
    return answer;
}

BOOL GFileOutputChannel::IsUsable() {
    // A given or open descriptor counts as usable without any check on the file system.
    if (fd_ >= 0 || given_ >= 0)
        return 1;
    if (path_.empty())
        return 0;
    std::error_code error;
    const std::filesystem::path path(path_);
    // With an error_code argument a missing path yields false instead of throwing, so a file that
    // does not exist yet is acceptable.
    if (std::filesystem::is_directory(path, error))
        return 0;
    const std::filesystem::path directory =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    return std::filesystem::is_directory(directory, error) ? 1 : 0;
}

WORD GFileOutputChannel::Deliver(const BYTE* data, DWORD count, DWORD& written) {
    written = 0;
    // Once an error is recorded, every later delivery fails and nothing more reaches the file.
    if (fd_ < 0 || systemError_ != 0)
        return 1;
    // With 60 KiB gathered, an 8 KiB block gives 68 KiB > 64 KiB: the buffer is stored and the
    // block then copied into the empty buffer; a 100 KiB block is stored first and then written
    // directly.
    if (fill_ + count > kBufferSize) {
        if (!Store())
            return 1;
        // A block as large as the buffer goes as it is: copying it would gain nothing.
        if (count >= kBufferSize) {
            if (!WriteOut(data, count))
                return 1;
            written = count;
            return 0;
        }
    }
    // Here fill_ + count never exceeds kBufferSize: either the check passed, or the store emptied
    // the buffer and count is smaller than it.
    std::memcpy(buffer_.get() + fill_, data, count);
    fill_ += count;
    written = count;
    return 0;
}

bool GFileOutputChannel::Store() {
    if (fill_ == 0)
        return systemError_ == 0;
    const bool stored = WriteOut(buffer_.get(), fill_);
    // The fill is reset even when the write failed, so the bytes gathered are dropped rather than
    // retried.
    fill_ = 0;
    return stored;
}

bool GFileOutputChannel::WriteOut(const uint8_t* data, size_t count) {
    if (systemError_ != 0)
        return false;
    while (count > 0) {
        const ssize_t n = ::write(fd_, data, count);
        // An interrupted write is retried without losing bytes.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that stores no bytes and reports no error is recorded as EIO, so the loop
            // cannot spin forever.
            systemError_ = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        count -= size_t(n);
    }
    return true;
}

bool GFileOutputChannel::CloseFile() {
    if (fd_ < 0)
        return true;
    bool stored = Store();
    // A close failure is recorded only when storing succeeded, keeping the first error.
    if (::close(fd_) != 0 && stored) {
        systemError_ = errno;
        stored = false;
    }
    // The descriptor is given up even when close failed, so it is never closed twice.
    fd_ = -1;
    return stored;
}
