#include "fonts/storage/GPcmFontImport.h"
#include "fonts/storage/FontBytes.h"
#include "fonts/storage/FontPaths.h"
#include "fonts/storage/FontReadFailure.h"
#include "fonts/storage/GFontDimmFile.h"
#include "fonts/storage/GFontImportErrors.h"
#include "fonts/storage/GPfmFontImport.h"

#include "kv/KvBinaryFile.h"
#include "platform/kernel/FileSearch.h"
#include "winnt40/services/GPrinterContext.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <vector>

GPcmFontImport::GPcmFontImport(const KvWString& path, GPrinterContext& printer,
                               GFontDimmFile& target, GFontImportErrors* errors)
    : GFontImport(path), printer_(printer), target_(target), errors_(errors) {}

GPcmFontImport::~GPcmFontImport() = default;

std::unique_ptr<GPfmFontImport> GPcmFontImport::NewPfmImport(const KvWString& path) {
    return std::make_unique<GPfmFontImport>(path, printer_);
}

KvWString GPcmFontImport::Extract(const std::vector<char>& bytes) {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return KvWString();
    KvWString directory, path;
    factory->GetSpoolTempDirectory(directory, printer_);
    if (!factory->MakeUniqueFileName(path, directory, kMemberTemplate, 1))
        return KvWString();
    bool written;
    {
        KvBinaryFile file(PosixPath(path).c_str(), "w+b");
        written = file.isOpen() && file.writeChars(bytes.data(), bytes.size()) && file.flush() &&
                  !file.hasError();
    }
    if (!written) {
        DeleteFileW(path.data());
        return KvWString();
    }
    return path;
}

int GPcmFontImport::Import() {
    added_ = 0;
    title_ = KvWString();
    KvBinaryFile file(PosixPath(Path()).c_str(), "rb");
    if (!file.isOpen() || !file.moveToEnd())
        return 0;
    const int64_t fileSize = file.position();
    BYTE header[kHeaderSize];
    if (fileSize < int64_t(kHeaderSize) || !file.moveTo(0) ||
        !file.readChars(reinterpret_cast<char*>(header), kHeaderSize)) {
        NoteFontFileReadFailure(file.failure());
        return 0;
    }
    const uint64_t size = uint64_t(fileSize);

    // The title: up to 512 bytes, as far as the file holds them, to the first zero.
    const uint64_t titleAt = FontDwordAt(header, kTitleAt);
    if (titleAt < size) {
        std::vector<char> title(size_t(std::min<uint64_t>(kTitleSize, size - titleAt)));
        if (file.moveTo(int64_t(titleAt)) && file.readChars(title.data(), title.size()))
            title_ = WidenAnsi(title.data(), title.size());
    }

    // The PFM area ends where the header says, and no later than the file.
    const uint64_t end = std::min<uint64_t>(FontDwordAt(header, kPfmAreaEndAt), size);
    const KvWString fileName = FileNamePart(Path());
    uint64_t at = FontDwordAt(header, kFirstPfmAt);
    while (at + GPfmFontImport::kMinimumSize < end) {
        BYTE sizeBytes[2];
        if (!file.moveTo(int64_t(at + kPfmSizeAt)) ||
            !file.readChars(reinterpret_cast<char*>(sizeBytes), 2))
            break;
        const uint64_t memberSize = FontWordAt(sizeBytes, 0);
        // A member too short to be a PFM (a size of 0 would never move on) or running past
        // the area cannot be extracted.
        if (memberSize < GPfmFontImport::kMinimumSize || memberSize > end - at)
            break;
        std::vector<char> member(size_t(memberSize), 0);
        if (!file.moveTo(int64_t(at)) || !file.readChars(member.data(), member.size()))
            break;
        const KvWString extracted = Extract(member);
        if (extracted.isNull())
            break;
        std::unique_ptr<GPfmFontImport> pfm = NewPfmImport(extracted);
        if (pfm->Import()) {
            if (target_.AddEntry(pfm->Name(), pfm->SelectionText(), pfm->Record(),
                                 pfm->RecordSize()))
                ++added_;
            if (!pfm->IsInstalled() && errors_)
                errors_->AddFontToInstall(pfm->Name());
        } else if (errors_) {
            if (pfm->IsRecognized())
                errors_->AddUnsupportedFormat(fileName);
            else
                errors_->AddFormatError(fileName);
        }
        pfm.reset();
        DeleteFileW(extracted.data());
        at += memberSize;
    }
    // What a failed read cut off is told, whatever was taken before it.
    NoteFontFileReadFailure(file.failure());
    if (added_ == 0)
        return 0;
    // A DIMM without a title would not be listed: an untitled cartridge keeps the DIMM's.
    if (!title_.isNull())
        target_.SetTitle(title_);
    return 1;
}
