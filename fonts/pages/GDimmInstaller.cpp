#include "fonts/pages/GDimmInstaller.h"

#include "fonts/storage/FontDataDamage.h"
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/FontPaths.h"
#include "fonts/storage/FontReadFailure.h"
#include "fonts/storage/GFontDimmFile.h"
#include "fonts/storage/GFontFileScan.h"
#include "fonts/storage/GPcmFontImport.h"
#include "fonts/storage/GPfmFontImport.h"
#include "platform/kernel/FileSearch.h"
#include "platform/kernel/OutsideFile.h"
#include "ui/framework/GUISession.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/services/osfactry.h"

#include <optional>
#include <string>
#include <vector>

namespace {

bool EndsWith(const KvWString& text, const char16_t* suffix) {
    const KvWString tail(suffix);
    return text.length() >= tail.length() && KvWString(text.data() + text.length() - tail.length())
                                                     .compareWith(tail, KvWString::ignoreCase) == 0;
}

} // namespace

GDimmInstaller::GDimmInstaller(GUISession* session)
    : GDimmInstaller(session, session ? session->DriverObject() : nullptr) {}

GDimmInstaller::GDimmInstaller(GUISession* session, GPrinterContext* printer)
    : GUIElement(session), printer_(printer), name_(kDefaultName), location_(kNoFontLocation) {
    FreeLocation();
}

int GDimmInstaller::FreeLocation() {
    if (location_ == kNoFontLocation && printer_)
        location_ = FindFontLocation(*printer_, kFirstDimmLocation, kLastDimmLocation);
    return location_;
}

void GDimmInstaller::SetPicked(const std::vector<KvWString>& names) {
    picked_.clear();
    for (const KvWString& name : names)
        picked_.push_back(toUpper(name));
}

bool GDimmInstaller::IsPicked(const KvWString& name) const {
    const KvWString upper = toUpper(name);
    for (const KvWString& picked : picked_)
        if (picked == upper)
            return true;
    return false;
}

int GDimmInstaller::Install(const KvWString& directory, const KvWString& pattern) {
    if (!printer_)
        return 0;
    GFontFileScan scan(directory, pattern);
    scan.Scan();
    std::vector<KvWString> names, paths;
    for (DWORD i = 0; i < scan.Count(); ++i)
        if (IsPicked(scan.NameAt(i))) {
            names.push_back(scan.NameAt(i));
            paths.push_back(scan.PathAt(i));
        }
    if (pattern.compareWith(KvWString(u"*.tnd"), KvWString::ignoreCase) != 0)
        return Import(names, paths);
    int installed = 0;
    // Data files past the free locations are not processed: they are sound, and the list of
    // files with errors would call them damaged.
    for (size_t i = 0; i < paths.size() && FreeLocation() != kNoFontLocation; ++i) {
        bool writeFailed = false;
        if (!Register(paths[i], writeFailed)) {
            // A copy the system would not write was told as that: the file picked is sound.
            if (!writeFailed)
                AddFormatError(names[i]);
            continue;
        }
        installed = 1;
    }
    return installed;
}

int GDimmInstaller::Import(const std::vector<KvWString>& names,
                           const std::vector<KvWString>& paths) {
    const int location = FreeLocation();
    if (location == kNoFontLocation) {
        for (const KvWString& name : names)
            AddFormatError(name);
        return 0;
    }
    GFontDimmFile dimm(location, *printer_);
    DWORD key = 0;
    dimm.ReadData(key);
    dimm.SetTitle(name_);
    DWORD added = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (EndsWith(names[i], u".pcm")) {
            GPcmFontImport pcm(paths[i], *printer_, dimm, this);
            if (pcm.Import() == 1) {
                added += pcm.AddedCount();
                if (!pcm.Title().isNull())
                    name_ = pcm.Title();
            }
            continue;
        }
        GPfmFontImport pfm(paths[i], *printer_);
        if (pfm.Import() == 1 && pfm.Record()) {
            // A font whose name the DIMM already holds is not added twice, yet its file was
            // read well: it is no file of an unsupported format.
            if (dimm.AddEntry(pfm.Name(), pfm.SelectionText(), pfm.Record(), pfm.RecordSize()))
                ++added;
            if (!pfm.IsInstalled())
                AddFontToInstall(pfm.Name());
        } else if (pfm.IsRecognized()) {
            AddUnsupportedFormat(names[i]);
        } else {
            AddFormatError(names[i]);
        }
    }
    if (added == 0)
        return 0;
    const DWORD previous = GetMassStorageDeviceState(*printer_, location);
    SetMassStorageDeviceState(*printer_, location, kMassStorageInUse);
    const bool existed = GetFileAttributesW(dimm.Path().data()) != INVALID_FILE_ATTRIBUTES;
    const BOOL written = dimm.Commit();
    // A file that could not be written leaves the location as it was.
    if (!written)
        SetMassStorageDeviceState(*printer_, location, previous);
    else if (!existed)
        written_.push_back(dimm.Path());
    location_ = kNoFontLocation;
    FreeLocation();
    return written ? 1 : 0;
}

KvWString GDimmInstaller::CopyTarget(const KvWString& path) {
    const KvWString directory = DriverDirectory();
    const KvWString target = InDriverDirectory(FileNamePart(path));
    if (target.isNull())
        return target;
    if (SameFilePath(path, target))
        return target;
    bool taken = GetFileAttributesW(target.data()) != INVALID_FILE_ATTRIBUTES;
    for (int index = 0; index < kFontLocationCount && !taken; ++index)
        taken = SameFilePath(GetFontLocationPath(*printer_, index), target);
    if (!taken)
        return target;
    KvWString unique;
    GOSFactory* factory = GOSFactory::Instance();
    const GFontLocation* location = FontLocationAt(location_);
    if (!factory || !location ||
        !factory->MakeUniqueFileName(unique, directory, KvWString(location->nameTemplate), 0))
        return KvWString();
    return unique;
}

bool GDimmInstaller::Register(const KvWString& path, bool& writeFailed) {
    writeFailed = false;
    // Read as every font data file is read, a regular file (a pipe chosen would hold the
    // dialog for ever) of no more bytes than a font data file can hold: a file the fonts
    // command takes is never too large here. A file it would call damaged (a font it does
    // not hold, no "TND" at its end) would be a DIMM the configuration dialog marks as
    // damaged at once: it is a file with errors in format instead. So is one the disk fails
    // to read, the dialog having no other list for it; that failure is told besides, as what
    // it is.
    std::string problem;
    int systemError = 0;
    const std::optional<std::vector<uint8_t>> bytes =
        readOutsideFile(PosixPath(path), OutsideKind::kFontDataFile, problem, &systemError);
    if (!bytes && IsFontFileReadFailure(systemError))
        NoteFontFileReadFailure(PosixPath(path), systemError);
    if (!bytes || !FontDataFileDamage(bytes->data(), bytes->size()).empty())
        return false;
    const KvWString target = CopyTarget(path);
    if (target.isNull())
        return false;
    const bool copied = !SameFilePath(path, target);
    if (copied) {
        // CopyTarget takes no name in use, and the copy is made as new: a file that took the
        // name since is neither written nor removed, and what a failed write left of the copy
        // goes with it.
        if (const int error = GFontDimmFile::WriteNewFile(PosixPath(target), *bytes); error != 0) {
            writeFailed = true;
            TellFontFileWriteFailure(PosixPath(target), error);
            return false;
        }
    }
    if (!SetFontLocationPath(*printer_, location_, target)) {
        if (copied)
            DeleteFileW(target.data());
        return false;
    }
    if (copied)
        written_.push_back(target);
    SetMassStorageDeviceState(*printer_, location_, kMassStorageInUse);
    location_ = kNoFontLocation;
    FreeLocation();
    return true;
}
