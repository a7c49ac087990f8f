#include "host/pipeline/PostScriptPart.h"

#include "platform/kernel/OutsideFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace hostjob {
namespace {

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

bool StartsPostScript(std::string_view bytes) {
    if (!bytes.empty() && bytes[0] == kEndOfJob)
        bytes.remove_prefix(1);
    if (bytes.substr(0, kBinaryProtocol.size()) == kBinaryProtocol)
        bytes.remove_prefix(kBinaryProtocol.size());
    return bytes.substr(0, 2) == "%!";
}

} // namespace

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

bool WritePostScriptPart(const std::string& job, OutsideFileWriter& out, PostScriptPart& part,
                         std::string& problem) {
    part = PostScriptPart{};
    std::error_code error;
    const auto size = std::streamoff(std::filesystem::file_size(job, error));
    std::ifstream in(job, std::ios::binary);
    if (error || !in) {
        problem = "cannot read the job back from '" + job +
                  "': " + (error ? error.message() : std::strerror(errno));
        return false;
    }
    std::string head(size_t(std::min(size, kEndBytes)), '\0');
    in.read(head.data(), std::streamsize(head.size()));
    const std::streamoff tailAt = std::max<std::streamoff>(0, size - kEndBytes);
    std::string tail(size_t(size - tailAt), '\0');
    in.seekg(tailAt);
    in.read(tail.data(), std::streamsize(tail.size()));
    // The stream keeps no reason: a read that failed leaves the system's in errno.
    const auto unread = [&job, &in] {
        return "cannot read the job back from '" + job +
               "': " + (in.bad() ? std::strerror(errno) : "it ended early");
    };
    if (!in) {
        problem = unread();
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
        end = tailAt + std::streamoff(footer);
    } else if (!StartsPostScript(head)) {
        problem = "the job is neither PostScript nor a job that enters PostScript";
        return false;
    }
    if (end < begin) {
        problem = "the job has no PostScript part between its job-control lines";
        return false;
    }

    // The channel's bytes at both ends of the part.
    std::string first(size_t(std::min<std::streamoff>(end - begin, 3)), '\0');
    in.seekg(begin);
    in.read(first.data(), std::streamsize(first.size()));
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
        in.seekg(end - 1);
        in.get(last);
        if (last == kEndOfJob) {
            part.endOfJobBytes = true;
            --end;
        }
    }

    in.seekg(begin);
    std::vector<char> buffer(size_t{1} << 20);
    std::string plain;
    bool quoted = false;
    // The header comments are held back until they are whole, so that their data line can
    // be told as it is.
    bool headerDone = false;
    std::string header;
    for (std::streamoff left = end - begin; left > 0;) {
        const auto n =
            std::streamsize(std::min<std::streamoff>(left, std::streamoff(buffer.size())));
        in.read(buffer.data(), n);
        if (in.gcount() != n) {
            problem = unread();
            return false;
        }
        left -= n;
        plain.clear();
        if (part.binaryProtocol)
            UnquoteBinaryProtocol(buffer.data(), size_t(n), quoted, plain);
        else
            plain.assign(buffer.data(), size_t(n));
        if (!headerDone) {
            header += plain;
            const size_t comments = header.find(kEndComments);
            if (comments == std::string::npos && header.size() < size_t(kEndBytes) && left > 0)
                continue;
            headerDone = true;
            const size_t data = header.find(kCleanData);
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
