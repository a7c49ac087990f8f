#include "fonts/pages/GDimmFontListModel.h"

#include "fonts/storage/FontDataDamage.h"
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/FontPaths.h"
#include "fonts/storage/GFontDimmFile.h"
#include "model/GDeviceFontListComposite.h"
#include "model/ModelKeys.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSearch.h"
#include "ui/framework/GUISession.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>

namespace {

// The last part of a path, after its last backslash or slash.
KvWString FileNameOf(const KvWString& path) {
    uint32_t start = 0;
    for (uint32_t i = 0; i < path.length(); ++i)
        if (path.data()[i] == u'\\' || path.data()[i] == u'/')
            start = i + 1;
    return KvWString(path.data() + start, path.length() - start);
}

} // namespace

GDimmFontListModel::GDimmFontListModel(GUISession* session)
    : GDimmFontListModel(session, session ? session->DriverObject() : nullptr) {}

GDimmFontListModel::GDimmFontListModel(GUISession* session, GPrinterContext* printer)
    : GUIElement(session), printer_(printer) {
    TakeCommitted();
}

void GDimmFontListModel::TakeCommitted() {
    if (!printer_)
        return;
    for (int index = kFirstDimmLocation; index <= kLastDimmLocation; ++index)
        committed_[size_t(index - kFirstDimmLocation)] = {
            ReadStoredFontLocationPath(*printer_, index),
            GetMassStorageDeviceState(*printer_, index)};
}

void GDimmFontListModel::Reload() {
    entries_.clear();
    damaged_.clear();
    if (!printer_)
        return;
    for (int index = kFirstDimmLocation; index <= kLastDimmLocation; ++index) {
        if (GetMassStorageDeviceState(*printer_, index) != kMassStorageInUse)
            continue;
        GFontDimmFile file(index, *printer_);
        DWORD key = 0;
        const bool read = file.ReadData(key) != nullptr;
        const auto& fonts = file.Entries();
        // Judged as the fonts command judges it: a file that lists a font it does not hold,
        // or was cut short, is marked, so the person sees why fonts are missing and can
        // remove the DIMM, instead of taking it for a sound one. A file the disk failed to
        // read is no damaged one: that failure is told as what it is, to whoever runs the
        // dialog.
        std::string readFailure;
        const std::vector<std::string> damage = FontDataFileDamageAt(file.Path(), readFailure);
        if (!file.ReadFailure().known() && readFailure.empty() && (!read || !damage.empty()))
            damaged_.push_back(DWORD(index));
        if (!read || file.Title().isNull()) {
            // Left out, the DIMM would vanish from the dialog while the printer still uses
            // its location: the person could neither see why nor remove it.
            entries_.push_back(std::make_unique<GFontEntryRecord>(FileNameOf(file.Path()),
                                                                  file.Path(), DWORD(index)));
            continue;
        }
        auto entry = std::make_unique<GFontEntryRecord>(file.Title(), file.Path(), DWORD(index));
        // The editor keeps the fonts front to back in the reverse of the file's order.
        for (auto it = fonts.rbegin(); it != fonts.rend(); ++it)
            entry->AddOption(it->name, it->IsEnabled() ? 1 : 0);
        entries_.push_back(std::move(entry));
    }
}

bool GDimmFontListModel::IsDamaged(DWORD location) const {
    return std::find(damaged_.begin(), damaged_.end(), location) != damaged_.end();
}

int GDimmFontListModel::FreeDimmLocation() {
    return printer_ ? FindFontLocation(*printer_, kFirstDimmLocation, kLastDimmLocation)
                    : kNoFontLocation;
}

bool GDimmFontListModel::RemoveDimm(DWORD location) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const auto& entry) { return entry->Flags() == location; });
    if (it == entries_.end())
        return false;
    if (printer_)
        SetMassStorageDeviceState(*printer_, int(location), kMassStorageOff);
    removed_.push_back(std::move(*it));
    entries_.erase(it);
    return true;
}

void GDimmFontListModel::Commit() {
    written_.clear();
    if (!printer_)
        return;
    if (!removed_.empty()) {
        GDeviceFontListComposite empty;
        empty.SetKey(keys::kFontLists);
        if (GOSFactory* factory = GOSFactory::Instance())
            factory->StoreObject(*printer_, KvWString(kAddedFontsValue), empty);
    }
    for (const auto& entry : entries_) {
        if (!entry->IsModified())
            continue;
        GFontDimmFile file(int(entry->Flags()), *printer_);
        DWORD key = 0;
        file.ReadData(key);
        KvWString name;
        for (DWORD i = 0; i < entry->OptionCount(); ++i) {
            const DWORD on = entry->OptionAt(i, name);
            file.SetEnabled(name, on == 1 ? 1 : 0);
        }
        if (file.Commit())
            entry->SetModified(false);
    }
    TakeCommitted();
}

void GDimmFontListModel::Cancel() {
    if (printer_) {
        // Whole locations, not the entries shown: a DIMM added and removed again in the
        // dialog is in neither list, and an add may have taken the location of a DIMM that
        // was switched off, whose path and state come back.
        for (int index = kFirstDimmLocation; index <= kLastDimmLocation; ++index) {
            const Location& was = committed_[size_t(index - kFirstDimmLocation)];
            if (ReadStoredFontLocationPath(*printer_, index) != was.path)
                WriteStoredFontLocationPath(*printer_, index, was.path);
            if (GetMassStorageDeviceState(*printer_, index) != was.state)
                SetMassStorageDeviceState(*printer_, index, was.state);
        }
        for (const KvWString& file : written_) {
            bool named = false;
            for (int index = 0; index < kFontLocationCount && !named; ++index)
                named = SameFilePath(GetFontLocationPath(*printer_, index), file);
            // A DIMM's file the person never kept would lie in the driver's directory for
            // ever, and a later copy of the same file would get another name.
            if (!named)
                DeleteFileW(file.data());
        }
    }
    written_.clear();
    entries_.clear();
    removed_.clear();
}

void GDimmFontListModel::NoteWrittenFile(const KvWString& path) { written_.push_back(path); }

void GDimmFontListModel::SetDimmFilesHidden(int on) {
    if (!printer_)
        return;
    for (int index = kFirstDimmLocation; index <= kLastDimmLocation; ++index) {
        if (GetMassStorageDeviceState(*printer_, index) != kMassStorageInUse)
            continue;
        const KvWString path = GetFontLocationPath(*printer_, index);
        if (path.isNull())
            continue;
        const DWORD attributes = GetFileAttributesW(path.data());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        // A file whose mark cannot change only shows or hides as before; the others change.
        (void)SetFileAttributesW(path.data(), on == 1 ? attributes | FILE_ATTRIBUTE_HIDDEN
                                                      : attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
    }
}
