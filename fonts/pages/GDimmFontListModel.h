// What the DIMM configuration dialog shows and edits: the font DIMMs in use with their fonts
// (each switched on or off), the DIMMs removed in the dialog, and what the printer's data
// held of the DIMM locations when it was last committed. Nothing reaches a font data file
// before Commit; Cancel puts back every DIMM location the dialog changed, as it was then: a
// DIMM added meanwhile goes with its registration and the data file the add dialog wrote for
// it, a DIMM removed comes back, and fonts switched were never written.
//
// DIMMs are told apart by their location, never by their title: two cartridges of one name,
// or a name typed twice, are still two DIMMs.
#pragma once

#include "fonts/storage/FontLocations.h"
#include "ui/framework/GFontEntryRecord.h"
#include "ui/framework/GUIElement.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class GPrinterContext;

class GDimmFontListModel : public GUIElement {
public:
    // The printer data value that holds the fonts added from outside the DIMM files.
    static constexpr const char16_t* kAddedFontsValue = u"AddedFonts";

    // The sheet's printer is the session's driver object.
    explicit GDimmFontListModel(GUISession* session);
    GDimmFontListModel(GUISession* session, GPrinterContext* printer);

    // Reads every DIMM location in use into an entry of its data file's title, path and
    // location, with the file's fonts as options (1 = on). A location whose file cannot be
    // read, or has no title, is still an entry, named after the file and without fonts, so
    // that the person sees it and can remove it. A file that cannot be read, or that the
    // judgement of font data files finds damaged, is damaged; but not one the disk failed to
    // read, whose failure is told as such (fonts/storage/FontReadFailure.h), with what could
    // be read of it shown.
    void Reload();
    // Whether the data file of the DIMM at the location was damaged at the last Reload.
    bool IsDamaged(DWORD location) const;
    DWORD Count() const { return DWORD(entries_.size()); }
    GFontEntryRecord* EntryAt(DWORD i) { return i < entries_.size() ? entries_[i].get() : nullptr; }
    // The first free DIMM location (6-9), or 10.
    int FreeDimmLocation();
    // The DIMM at that location goes to the removed list with state 2: false when none is.
    bool RemoveDimm(DWORD location);
    // OK: an empty list of added fonts when a DIMM went, and each changed DIMM's file
    // written with its fonts switched as the entry says; the DIMM locations as they now
    // stand count as committed.
    void Commit();
    // Cancel: every DIMM location gets back the path and state it had at the last commit
    // (at the model's making before any), and each data file noted since then that no
    // location names any more is deleted.
    void Cancel();
    // A data file that the add dialog wrote anew for a DIMM it added: Cancel deletes it with
    // the DIMM.
    void NoteWrittenFile(const KvWString& path);
    // Sets (on = 1) or clears the hidden attribute of every DIMM file in use.
    void SetDimmFilesHidden(int on);
    const std::vector<std::unique_ptr<GFontEntryRecord>>& Removed() const { return removed_; }

private:
    // What the printer's data holds of a DIMM location.
    struct Location {
        std::optional<KvWString> path;
        DWORD state = 0;
    };
    void TakeCommitted();

    GPrinterContext* printer_;
    std::vector<std::unique_ptr<GFontEntryRecord>> entries_;
    std::vector<std::unique_ptr<GFontEntryRecord>> removed_;
    std::array<Location, kLastDimmLocation - kFirstDimmLocation + 1> committed_;
    std::vector<KvWString> written_;
    std::vector<DWORD> damaged_;
};
