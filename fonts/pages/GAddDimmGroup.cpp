/*
 * Implements the add-DIMM group and the error group. OnAttach proposes a DIMM name from the
 * installer's free location. Browse runs the system open-file dialog, splits the picked names out
 * of its buffer, and remembers their directory and a file pattern. It then enables OK and, for
 * some picks, posts an OK click itself. Confirm reads the name, installs the files, and runs the
 * error dialog when the install did not fully succeed. The error group fills its three list boxes
 * from the installer's lists.
 */
#include "fonts/pages/GAddDimmGroup.h"

#include "fonts/storage/FontLocations.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/User.h"
#include "ui/framework/GListBoxItem.h"
#include "ui/framework/UIHelpers.h"

#include <vector>

namespace {

// Any failure from LoadResourceString is ignored, so the text comes back as whatever the load left
// in it.
KvWString LoadText(UINT id) {
    KvWString text;
    UIHelpers::LoadResourceString(id, text);
    return text;
}

// The filter is built from pairs of text and pattern, each ended by a zero. The extra zero pushed
// at the end closes the whole list, as OPENFILENAME requires.
void AppendWithZero(std::u16string& filter, const KvWString& text) {
    filter.append(text.data(), text.length());
    filter.push_back(u'\0');
}

} // namespace

// The base is constructed first, so installer.get() is read before installer_ takes ownership. The
// pattern defaults to *.pfm until Browse sets it.
GAddDimmGroup::GAddDimmGroup(std::unique_ptr<GDimmInstaller> installer, ErrorDialogRunner runErrors,
                             const GControlEntry* table)
    : GControlGroup(installer.get(), table), installer_(std::move(installer)),
      runErrors_(std::move(runErrors)), pattern_(u"*.pfm") {}

void GAddDimmGroup::EnableId(WORD index, bool on) {
    EnableWindow(GetDlgItem(DialogWindow(), int(ControlIdAt(index))), on ? TRUE : FALSE);
}

void GAddDimmGroup::OnAttach() {
    const int location = installer_->FreeLocation();
    // With no free location, neither a name nor OK can be used. The edit still receives the
    // installer's current name below.
    if (location == kNoFontLocation) {
        EnableId(kNameEdit, false);
        EnableId(kOk, false);
    } else {
        KvWString name = LoadText(kDefaultNameId);
        // The digit is counted from the first DIMM location. For example, location
        // kFirstDimmLocation + 2 gives the default name followed by '3'.
        name.appendChar(char16_t(u'1' + (location - kFirstDimmLocation)));
        installer_->SetName(name);
        // Nothing to install before a file is picked.
        EnableId(kOk, false);
    }
    SetDlgItemTextW(DialogWindow(), int(ControlIdAt(kNameEdit)), installer_->Name().data());
}

void GAddDimmGroup::Browse() {
    HWND dialog = DialogWindow();
    std::u16string filter;
    AppendWithZero(filter, LoadText(kAllFilesId));
    AppendWithZero(filter, KvWString(u"*.pfm;*.pcm;*.tnd"));
    AppendWithZero(filter, LoadText(kPfmFilesId));
    AppendWithZero(filter, KvWString(u"*.pfm"));
    AppendWithZero(filter, LoadText(kPcmFilesId));
    AppendWithZero(filter, KvWString(u"*.pcm"));
    AppendWithZero(filter, LoadText(kDataFilesId));
    AppendWithZero(filter, KvWString(u"*.tnd"));
    filter.push_back(u'\0');
    const KvWString title = LoadText(kTitleId);

    // The buffer is zero-filled and seeded with the three patterns, so the file box opens showing
    // them.
    std::vector<WCHAR> buffer(kFileBufferLength, u'\0');
    const std::u16string start = u"*.pfm;*.pcm;*.tnd";
    std::copy(start.begin(), start.end(), buffer.begin());

    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = dialog;
    request.lpstrFilter = filter.c_str();
    // The filter index is 1-based: 1 is the combined entry, and 2 to 4 are the single types in the
    // order appended above.
    request.nFilterIndex = 1;
    request.lpstrFile = buffer.data();
    request.nMaxFile = kFileBufferLength;
    request.lpstrInitialDir = directory_.isNull() ? nullptr : directory_.data();
    request.lpstrTitle = title.data();
    request.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;

    // The sheet takes no input while the system's dialog is up.
    HWND sheet = GetAncestor(dialog, GA_ROOTOWNER);
    // When the dialog has no owner, GA_ROOTOWNER returns the dialog itself, and nothing is
    // disabled. Otherwise the root owner is re-enabled whatever GetOpenFileNameW returns.
    if (sheet == dialog)
        sheet = nullptr;
    if (sheet)
        EnableWindow(sheet, FALSE);
    const BOOL chosen = GetOpenFileNameW(&request);
    if (sheet)
        EnableWindow(sheet, TRUE);
    // A cancelled dialog, a filter index outside the four entries, or a file offset of zero or
    // beyond the buffer leaves the group unchanged.
    if (!chosen || request.nFilterIndex < 1 || request.nFilterIndex > 4 ||
        request.nFileOffset == 0 || request.nFileOffset >= kFileBufferLength)
        return;

    // One file: its full path. Several: the directory, a zero, and the names each ended by a
    // zero. Either way the names start at the file offset.
    buffer.back() = u'\0';
    std::vector<KvWString> names;
    // For example, "C:\fonts\0a.pfm\0b.pcm\0\0" with offset 9 yields a.pfm and b.pcm.
    // "C:\fonts\a.pfm" with offset 9 yields only a.pfm.
    for (size_t at = request.nFileOffset; at < buffer.size() && buffer[at] != u'\0';) {
        const KvWString name(buffer.data() + at);
        names.push_back(name);
        at += name.length() + 1;
    }
    if (names.empty())
        return;
    installer_->SetPicked(names);
    // This takes the offset minus one characters, so both buffer shapes give "C:\fonts": the
    // character before the names is either the separating zero or the backslash.
    directory_ = KvWString(buffer.data(), uint32_t(request.nFileOffset - 1));

    static const char16_t* const kPatterns[] = {u"*.pfm", u"*.pcm", u"*.tnd"};
    bool confirm = false;
    // Filter 3, for instance, picks kPatterns[1], "*.pcm". With the combined filter, the first
    // name decides the pattern instead, and a .tnd or .pcm name also triggers an automatic
    // confirm.
    if (request.nFilterIndex >= 2) {
        pattern_ = KvWString(kPatterns[request.nFilterIndex - 2]);
    } else {
        const KvWString first = toLower(names.front());
        if (first.contains(u".tnd")) {
            pattern_ = KvWString(u"*.tnd");
            confirm = true;
        } else if (first.contains(u".pcm")) {
            pattern_ = KvWString(u"*.pcm");
            confirm = true;
        } else {
            pattern_ = KvWString(u"*.pfm");
        }
    }
    SetDlgItemTextW(dialog, int(ControlIdAt(kLocationText)), directory_.data());
    // The posted click arrives after Browse returns. It goes through OnMessage like a real OK
    // press, so Confirm runs with the directory and pattern just set.
    EnableId(kOk, true);
    if (confirm)
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     LPARAM(GetDlgItem(dialog, IDOK)));
}

void GAddDimmGroup::Confirm() {
    // The buffer has room for kMaxNameLength characters plus the zero; GetDlgItemTextW truncates
    // longer text.
    std::vector<WCHAR> text(kMaxNameLength + 1, u'\0');
    GetDlgItemTextW(DialogWindow(), int(ControlIdAt(kNameEdit)), text.data(),
                    int(kMaxNameLength + 1));
    installer_->SetName(KvWString(text.data()));
    // The error dialog runs when Install returns anything other than 1 or the installer holds
    // errors, and only if a runner was given.
    const int installed = installer_->Install(directory_, pattern_);
    if ((installed != 1 || installer_->HasErrors()) && runErrors_)
        runErrors_(DialogWindow(), *installer_);
}

LRESULT GAddDimmGroup::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    // Only button clicks are handled; every other message, and clicks on other controls, return 0.
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    const WORD id = LOWORD(wParam);
    if (id == ControlIdAt(kBrowseButton))
        Browse();
    else if (id == ControlIdAt(kOk))
        Confirm();
    else
        return 0;
    return 1;
}

// The three lists come in table order. Each box is cleared, refilled and disabled when its list is
// empty.
void GDimmErrorGroup::OnAttach() {
    const std::vector<KvWString>* lists[] = {
        &installer_.FormatErrors(), &installer_.UnsupportedFormats(), &installer_.FontsToInstall()};
    for (WORD i = 0; i < 3; ++i) {
        GListBoxItem list(DialogWindow(), WORD(ControlIdAt(i)));
        list.Clear();
        for (const KvWString& name : *lists[i])
            list.AddString(name);
        EnableWindow(GetDlgItem(DialogWindow(), int(ControlIdAt(i))),
                     lists[i]->empty() ? FALSE : TRUE);
    }
}
