#include "graphics/GFileOutputChannel.h"

#include "model/StringConversions.h"
#include "platform/kernel/WinPath.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

KvCString NarrowName(const KvWString& path) {
    KvCString name;
    NarrowString(path, name);
    return name;
}

} // namespace

GFileOutputChannel::GFileOutputChannel(const KvWString& path)
    : GOutputChannel(NarrowName(path)),
      path_(platform::WinPath::toPosix(std::u16string_view(path.data(), path.length()))) {}

GFileOutputChannel::~GFileOutputChannel() { CloseFile(); }

WORD GFileOutputChannel::Open(const KvWString& documentName) {
    if (GetState() != kClosed || path_.empty())
        return 1;
    file_ = std::fopen(path_.c_str(), created_ ? "ab" : "wb");
    if (!file_)
        return 1;
    created_ = true;
    return GOutputChannel::Open(documentName);
}

WORD GFileOutputChannel::Close() {
    const WORD answer = GOutputChannel::Close();
    if (!CloseFile())
        return 1;
    return answer;
}

WORD GFileOutputChannel::Abort() {
    const WORD answer = GOutputChannel::Abort();
    CloseFile();
    return answer;
}

BOOL GFileOutputChannel::IsUsable() {
    if (file_)
        return 1;
    if (path_.empty())
        return 0;
    std::error_code error;
    const std::filesystem::path path(path_);
    if (std::filesystem::is_directory(path, error))
        return 0;
    const std::filesystem::path directory =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    return std::filesystem::is_directory(directory, error) ? 1 : 0;
}

WORD GFileOutputChannel::Deliver(const BYTE* data, DWORD count, DWORD& written) {
    written = 0;
    if (!file_)
        return 1;
    written = DWORD(std::fwrite(data, 1, count, file_));
    return written == count ? 0 : 1;
}

bool GFileOutputChannel::CloseFile() {
    if (!file_)
        return true;
    const bool stored = std::fclose(file_) == 0;
    file_ = nullptr;
    return stored;
}
