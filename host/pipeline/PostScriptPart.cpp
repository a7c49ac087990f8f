/*
 * Copies the PostScript part of a job file out of it. The file is first checked against the byte
 * count and CRC recorded when the job was written. The part is then found: either between a
 * job-control header and footer, or the whole file when it opens with PostScript. The channel's
 * end-of-job bytes and binary-protocol prefix are dropped from both ends of the part. Finally the
 * part is streamed out in 1 MiB chunks, with the protocol's quoting undone. JobFile reads through
 * the descriptor that wrote the job and keeps its first error, so that every later read fails with
 * the same reason.
 */
#include "host/pipeline/PostScriptPart.h"

#include "kv/KvCrc32.h"
#include "platform/kernel/OutsideFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hostjob {
namespace {

// In a job that opens with kUel, the PostScript part starts just after this line and ends where
// kFooter starts.
constexpr std::string_view kEnterPostScript = "@ZKM ENTER LANGUAGE=POSTSCRIPT\r\n";
constexpr std::string_view kFooter = "\x1B%-12345X@ZKM EOJ";
constexpr std::string_view kUel = "\x1B%-12345X";
constexpr char kEndOfJob = 0x04;
constexpr std::string_view kBinaryProtocol = "\x01\x4D";
constexpr std::string_view kCleanData = "%%DocumentData: Clean8Bit";
constexpr std::string_view kBinaryData = "%%DocumentData: Binary";
constexpr std::string_view kEndComments = "%%EndComments";
// The job-control header and footer and the header comments are short; they are looked for
// in this much of each end.
constexpr std::streamoff kEndBytes = std::streamoff{64} * 1024;

// The head may carry the channel's end-of-job byte and then the binary-protocol prefix before %!.
// For example, "\x04\x01\x4D%!PS" passes, but "\x01\x4D\x04%!" does not.
bool StartsPostScript(std::string_view bytes) {
    if (!bytes.empty() && bytes[0] == kEndOfJob)
        bytes.remove_prefix(1);
    if (bytes.substr(0, kBinaryProtocol.size()) == kBinaryProtocol)
        bytes.remove_prefix(kBinaryProtocol.size());
    return bytes.substr(0, 2) == "%!";
}

// The whole job as the channel wrote it, read back in parts through the descriptor that
// wrote it; a read that fails keeps the system's reason with the file's name.
class JobFile {
public:
    // The size comes from fstat on the descriptor. A negative descriptor is recorded as EBADF, and
    // any error set here makes every Read fail.
    explicit JobFile(const JobFileWritten& job) : job_(job) {
        struct stat about {};
        if (job_.descriptor < 0 || ::fstat(job_.descriptor, &about) != 0)
            error_ = job_.descriptor < 0 ? EBADF : errno;
        else
            size_ = about.st_size;
    }

    std::streamoff Size() const { return size_; }
    // count bytes at `at`; false when they cannot all be read.
    bool Read(std::streamoff at, char* into, size_t count) {
        // pread may return fewer bytes than asked, so the loop advances until count reaches 0.
        // EINTR retries the same read, and 0 bytes means the file ended early.
        while (error_ == 0 && count > 0) {
            const ssize_t got = ::pread(job_.descriptor, into, count, off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // A file that ends before its size did was cut while it was read.
                if (got == 0)
                    cutAt_ = at;
                error_ = got < 0 ? errno : EIO;
                break;
            }
            into += got;
            count -= size_t(got);
            at += got;
        }
        return error_ == 0;
    }
    // Whether the file holds what the channel wrote, and nothing else: false with why. Another
    // process may have cut, emptied or changed it by its name meanwhile.
    bool HoldsWhatWasWritten(std::string& problem) {
        // A file shorter than the count written is reported by Failure as cut at its size, not by
        // errno.
        if (error_ == 0 && uint64_t(size_) < job_.bytes) {
            cutAt_ = size_;
            error_ = EIO;
        }
        if (error_ == 0 && uint64_t(size_) > job_.bytes) {
            problem = "cannot read the job back from '" + job_.path + "': it holds " +
                      std::to_string(size_) + " bytes, not the " + std::to_string(job_.bytes) +
                      " the job wrote into it; it was changed while the command ran";
            return false;
        }
        // The CRC chains over 1 MiB chunks from seed 0, so it must cover the whole file in order
        // to match job_.crc.
        std::vector<char> buffer(size_t{1} << 20);
        uint32_t crc = 0;
        for (std::streamoff at = 0; at < size_;) {
            const auto n =
                size_t(std::min<std::streamoff>(size_ - at, std::streamoff(buffer.size())));
            if (!Read(at, buffer.data(), n))
                break;
            crc = KvCrc32(buffer.data(), n, crc);
            at += std::streamoff(n);
        }
        if (error_ != 0) {
            problem = Failure();
            return false;
        }
        if (crc != job_.crc) {
            problem = "cannot read the job back from '" + job_.path +
                      "': it does not hold the bytes the job wrote into it; it was changed while "
                      "the command ran";
            return false;
        }
        return true;
    }
    std::string Failure() const {
        if (cutAt_ >= 0)
            return "cannot read the job back from '" + job_.path + "': it ends at byte " +
                   std::to_string(cutAt_) + ", not after the " + std::to_string(job_.bytes) +
                   " bytes the job wrote into it; it was cut while the command ran";
        return "cannot read the job back from '" + job_.path + "': " + std::strerror(error_);
    }

private:
    // Held by reference, so the JobFileWritten must outlive this reader.
    const JobFileWritten& job_;
    std::streamoff size_ = 0;
    int error_ = 0;
    std::streamoff cutAt_ = -1; // where a read found the file's end before its size
};

} // namespace

// A 0x01 byte quotes the next byte, which is XORed with 0x40; for example, 0x01 0x44 gives 0x04.
// quoted carries across calls, so a pair split between two chunks still decodes.
void UnquoteBinaryProtocol(const char* bytes, size_t count, bool& quoted, std::string& out) {
    for (size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (quoted) {
            out.push_back(static_cast<char>(c ^ 0x40));
            quoted = false;
        } else if (c == 0x01) {
            quoted = true;
        } else {
            out.push_back(c);
        }
    }
}

bool WritePostScriptPart(const JobFileWritten& job, OutsideFileWriter& out, PostScriptPart& part,
                         std::string& problem) {
    // Reset first, so the caller sees no stale flags or count after a failure.
    part = PostScriptPart{};
    JobFile in(job);
    if (!in.HoldsWhatWasWritten(problem))
        return false;
    const std::streamoff size = in.Size();
    // At most 64 KiB from each end. For a file under 64 KiB, head and tail both hold the whole
    // file.
    std::string head(size_t(std::min(size, kEndBytes)), '\0');
    const std::streamoff tailAt = std::max<std::streamoff>(0, size - kEndBytes);
    std::string tail(size_t(size - tailAt), '\0');
    if (!in.Read(0, head.data(), head.size()) || !in.Read(tailAt, tail.data(), tail.size())) {
        problem = in.Failure();
        return false;
    }
    std::streamoff begin = 0;
    std::streamoff end = size;
    if (std::string_view(head).substr(0, kUel.size()) == kUel) {
        const size_t entered = head.find(kEnterPostScript);
        const size_t footer = tail.rfind(kFooter);
        if (entered == std::string::npos || footer == std::string::npos) {
            problem = "the job has no PostScript part between its job-control lines";
            return false;
        }
        begin = std::streamoff(entered + kEnterPostScript.size());
        // The footer is found in the tail, so its file offset is tailAt plus its index there.
        end = tailAt + std::streamoff(footer);
    } else if (!StartsPostScript(head)) {
        problem = "the job is neither PostScript nor a job that enters PostScript";
        return false;
    }
    // In a short file the enter line can lie after the footer, because head and tail overlap.
    if (end < begin) {
        problem = "the job has no PostScript part between its job-control lines";
        return false;
    }

    // The channel's bytes at both ends of the part.
    std::string first(size_t(std::min<std::streamoff>(end - begin, 3)), '\0');
    if (!in.Read(begin, first.data(), first.size())) {
        problem = in.Failure();
        return false;
    }
    if (!first.empty() && first[0] == kEndOfJob) {
        part.endOfJobBytes = true;
        ++begin;
        first.erase(0, 1);
    }
    if (std::string_view(first).substr(0, kBinaryProtocol.size()) == kBinaryProtocol) {
        part.binaryProtocol = true;
        begin += std::streamoff(kBinaryProtocol.size());
    }
    if (end > begin) {
        char last = 0;
        if (!in.Read(end - 1, &last, 1)) {
            problem = in.Failure();
            return false;
        }
        if (last == kEndOfJob) {
            part.endOfJobBytes = true;
            --end;
        }
    }

    std::vector<char> buffer(size_t{1} << 20);
    std::string plain;
    bool quoted = false;
    // The header comments are held back until they are whole, so that their data line can
    // be told as it is.
    bool headerDone = false;
    std::string header;
    // Chunks are read at end - left, so they run from begin to end in order.
    for (std::streamoff left = end - begin; left > 0;) {
        const auto n = size_t(std::min<std::streamoff>(left, std::streamoff(buffer.size())));
        if (!in.Read(end - left, buffer.data(), n)) {
            problem = in.Failure();
            return false;
        }
        left -= std::streamoff(n);
        plain.clear();
        if (part.binaryProtocol)
            UnquoteBinaryProtocol(buffer.data(), size_t(n), quoted, plain);
        else
            plain.assign(buffer.data(), size_t(n));
        if (!headerDone) {
            header += plain;
            const size_t comments = header.find(kEndComments);
            // The header is held back until %%EndComments appears, it reaches 64 KiB, or no bytes
            // are left. Only then can the data line be checked whole, even if it was split across
            // chunks.
            if (comments == std::string::npos && header.size() < size_t(kEndBytes) && left > 0)
                continue;
            headerDone = true;
            const size_t data = header.find(kCleanData);
            // Once unquoted, the data is binary, so a Clean8Bit line before %%EndComments is
            // rewritten. The rewrite is 3 bytes shorter (25 characters become 22), and part.bytes
            // counts what is written.
            if (part.binaryProtocol && data != std::string::npos && data < comments)
                header.replace(data, kCleanData.size(), kBinaryData);
            plain.swap(header);
            header.clear();
        }
        if (!out.write(plain.data(), plain.size(), problem))
            return false;
        part.bytes += plain.size();
    }
    if (!headerDone && !header.empty()) {
        if (!out.write(header.data(), header.size(), problem))
            return false;
        part.bytes += header.size();
    }
    return true;
}

} // namespace hostjob
