// sheet: the printer's document or device property sheet, opened headlessly as the driver
// opens it for an application or the printer folder, and driven as a person would.
#include "host/Commands.h"
#include "host/DriverModule.h"
#include "host/HostText.h"
#include "host/RecordText.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/OutsideFile.h"
#include "platform/kernel/WinPath.h"
#include "platform/store/Machine.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Styles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: tarnhost sheet PRINTER --document|--device [--in FILE] [--out FILE] [--png DIR]\n"
    "                      [--do ACTION]...\n"
    "\n"
    "Opens the property sheet as the driver shows it: --document as DrvDocumentProperties\n"
    "does for an application (with the printer's defaults, or the record of FILE), --device as\n"
    "PrinterProperties does for the printer folder. Lists the sheet's pages and the controls\n"
    "of each, performs the actions in order, and shows the resulting settings record: the\n"
    "caller's record (--document; written to --out) or the printer's default record\n"
    "(--device). With --png, each page as the sheet opens, each dialog an action opens and\n"
    "each message box is written as a PNG picture into DIR, which is made when it is not\n"
    "there (its folder must be). Whether --out and the pictures can be written is checked\n"
    "before the sheet opens; --out and each picture are written as a new file beside the\n"
    "one they replace that takes its place once it is whole and the command succeeded, so\n"
    "that a failure leaves every file as it was; '-' or /dev/stdout writes the record to\n"
    "standard output, and the listing goes to standard error. A record of --in is judged as\n"
    "'tarnhost record --in' judges it: a damaged one is refused, one whose private part the\n"
    "driver does not read is said so on standard error.\n"
    "\n"
    "Each action comes after a --do of its own, and runs on the dialog in front (the sheet,\n"
    "or a dialog an action opened):\n"
    "  page=N | page=TITLE     show a page (N counts from 1)\n"
    "  click=ID                click a control (a button, check box or radio button)\n"
    "  choose=ID:INDEX         choose an item of a combo box, list or tab control (INDEX\n"
    "                          counts from 0)\n"
    "  type=ID:TEXT            type TEXT over an edit field's text; the field commits it\n"
    "                          when the focus leaves it (tab, or a click elsewhere)\n"
    "  tab | shift-tab         press Tab (Shift+Tab): the focus moves to the next (the\n"
    "                          previous) control\n"
    "  spin=ID:STEPS           click an up-down control's up arrow STEPS times, its down\n"
    "                          arrow for a negative STEPS\n"
    "  ok | cancel | apply     press the sheet's (or the dialog's) button\n"
    "  pick=FILE[,FILE...]     the next open-file dialog picks these files (of one folder)\n"
    "  answer=BUTTON           the next message box is answered with BUTTON: yes, no, ok,\n"
    "                          cancel, abort, retry or ignore (one the box has)\n"
    "  show                    lists the dialog in front (the sheet's page shown) as it is now\n"
    "  png=DIR                 draws the dialog in front as it is now into DIR/step-N.png,\n"
    "                          N the action's place among the actions\n"
    "ID is a control's number as the listing shows it (#ID). An action acts only on what a\n"
    "person can reach: a control, or the button of ok, cancel or apply, shown and enabled.\n"
    "Without ok or cancel the sheet is closed with Cancel once the actions are done, and\n"
    "the listing says so at its end. A message box without an answer is answered with its\n"
    "default button, as the Enter key answers it.\n"
    "\n"
    "What the driver writes while the sheet runs (the settings of OK, a quick set, font\n"
    "DIMMs) is kept whole, or none of it when the store refused a write (another process\n"
    "held it); the sheet then stops at its next action.\n"
    "\n"
    "example:\n"
    "  tarnhost sheet Office --document --do page=3 --do choose=2015:3 --do show --do ok \\\n"
    "    --out a4.rec\n"
    "\n"
    "exit codes: 0 done, 1 no such printer, no sheet, an action that could not be done (a\n"
    "control or item that is not there, a control hidden or disabled, an answer no message\n"
    "box took, files no open-file dialog picked), actions the sheet closed before, a picture\n"
    "that cannot be written, or a write the store refused, 2 bad usage or an unknown action\n";

constexpr DWORD kCopy = 2;
constexpr DWORD kPrompt = 4;
constexpr DWORD kModify = 8;

struct Action {
    std::string text; // as given
    // page, click, choose, type, tab, shift-tab, spin, ok, cancel, apply, pick, answer, show,
    // png
    std::string verb;
    std::string target;
    int id = 0;
    std::string value;
    int place = 0; // among the actions, from 1
};

// The buttons a message box may be answered with.
const struct {
    const char* name;
    int id;
} kButtons[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};

const char* buttonName(int id) {
    for (const auto& button : kButtons)
        if (button.id == id)
            return button.name;
    return "?";
}

// The buttons of a message box's style, the first one first.
std::vector<int> boxButtons(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

// What is wrong with the number a part of an action gives (PART '...' ...), or nothing when it
// is one from low to high (and not 0, where zero is refused).
std::string numberFault(const std::string& part, const std::string& given, long long low,
                        long long high, bool zeroRefused = false) {
    if (given.empty())
        return "its " + part + " is missing";
    const std::optional<long long> number = hostjob::ParseNumber(given);
    const std::string named = part + " '" + given + "'";
    if (!number)
        return named + " is no number";
    if (*number < low)
        return named + " is below " + std::to_string(low);
    if (*number > high)
        return named + " is above " + std::to_string(high);
    if (zeroRefused && *number == 0)
        return named + " is 0, which does nothing";
    return {};
}

// Parses one action; false with the reason in problem: the action as given, the part of it
// that is wrong, and the form it takes.
bool parseAction(const std::string& text, Action& action, std::string& problem) {
    action = Action{};
    action.text = text;
    if (text == "ok" || text == "cancel" || text == "apply" || text == "show" || text == "tab" ||
        text == "shift-tab") {
        action.verb = text;
        return true;
    }
    const size_t equals = text.find('=');
    action.verb = text.substr(0, equals);
    const std::string rest = equals == std::string::npos ? "" : text.substr(equals + 1);
    const std::string given = "action '" + text + "': ";
    for (const char* plain : {"ok", "cancel", "apply", "show", "tab", "shift-tab"}) {
        if (action.verb == plain) {
            problem = given + action.verb + " takes no value";
            return false;
        }
    }
    if (action.verb == "page" || action.verb == "pick" || action.verb == "png") {
        action.target = rest;
        if (!rest.empty())
            return true;
        problem = given + (action.verb == "page"   ? "it names no page: page=N or page=TITLE"
                           : action.verb == "pick" ? "it names no file: pick=FILE[,FILE...]"
                                                   : "it names no folder: png=DIR");
        return false;
    }
    if (action.verb == "answer") {
        for (const auto& button : kButtons) {
            if (rest == button.name) {
                action.id = button.id;
                return true;
            }
        }
        problem = given +
                  (rest.empty() ? std::string("it names no button")
                                : "BUTTON '" + rest + "' is no button a message box has") +
                  ": answer=BUTTON takes yes, no, ok, cancel, abort, retry or ignore";
        return false;
    }
    if (action.verb == "click" || action.verb == "choose" || action.verb == "type" ||
        action.verb == "spin") {
        const bool needsValue = action.verb != "click";
        const std::string valueName = action.verb == "choose" ? "INDEX"
                                      : action.verb == "spin" ? "STEPS"
                                                              : "TEXT";
        const size_t colon = rest.find(':');
        const std::string idText = rest.substr(0, colon);
        action.value = colon == std::string::npos ? "" : rest.substr(colon + 1);
        std::string fault = numberFault("ID", idText, 1, 0xFFFF);
        if (fault.empty() && needsValue && colon == std::string::npos)
            fault = "its " + valueName + " is missing";
        else if (fault.empty() && !needsValue && colon != std::string::npos)
            fault = "click takes no value after its ID, not '" + action.value + "'";
        else if (fault.empty() && action.verb == "choose")
            fault = numberFault("INDEX", action.value, 0, 0x7FFFFFFF);
        else if (fault.empty() && action.verb == "spin")
            fault = numberFault("STEPS", action.value, -1000, 1000, true);
        if (fault.empty()) {
            action.id = int(*hostjob::ParseNumber(idText));
            return true;
        }
        // What is wrong, then the form and the numbers it takes.
        problem = given + fault + "; " + action.verb + "=ID" +
                  (needsValue ? ":" + valueName : std::string()) +
                  " takes ID a control's number from 1 to 65535 as the listing shows it (#ID)" +
                  (action.verb == "choose" ? " and INDEX an item's place from 0"
                   : action.verb == "spin" ? " and STEPS from -1000 to 1000, not 0"
                                           : "");
        return false;
    }
    problem = "unknown action '" + text + "' (actions: page=, click=, choose=, type=, tab, " +
              "shift-tab, spin=, pick=, answer=, png=, show, ok, cancel, apply)";
    return false;
}

std::string windowText(HWND window) {
    WCHAR text[512];
    const int n = GetWindowTextW(window, text, 512);
    return toUtf8(std::u16string(text, size_t(std::max(n, 0))));
}

std::u16string className(HWND window) {
    WCHAR name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// What kind of control a person sees: "check box", "combo box", ...
std::string controlKind(HWND control) {
    const std::u16string kind = className(control);
    std::string name = "control";
    if (kind == u"Button") {
        switch (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            name = "check box";
            break;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            name = "radio button";
            break;
        case BS_GROUPBOX:
            name = "group box";
            break;
        default:
            name = "button";
        }
    } else if (kind == u"ComboBox") {
        name = "combo box";
    } else if (kind == u"ListBox") {
        name = "list";
    } else if (kind == u"Edit") {
        name = "edit field";
    } else if (kind == u"Static") {
        name = "text";
    } else if (kind == UPDOWN_CLASSW) {
        name = "up-down control";
    } else if (kind == u"SysTabControl32") {
        name = "tab control";
    }
    return name;
}

// A control as a person would name it: its kind, its number and its text, as in 'check box
// 7061 "Хранение заданий"'.
std::string controlName(HWND control) {
    const std::string name = controlKind(control) + " " + std::to_string(GetDlgCtrlID(control));
    const std::string text = windowText(control);
    return text.empty() ? name : name + " \"" + text + "\"";
}

// What a person does to a control by the action's verb.
const char* deed(const std::string& verb) {
    return verb == "click"    ? "click it"
           : verb == "choose" ? "choose from it"
           : verb == "spin"   ? "spin it"
                              : "type into it";
}

// Every window of the id below root, depth first as the listing shows them.
void windowsOfId(HWND root, int id, std::vector<HWND>& found) {
    for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id)
            found.push_back(child);
        windowsOfId(child, id, found);
    }
}

// The sheet as it runs: its pages, the dialogs and message boxes it shows.
class SheetRun {
public:
    SheetRun(std::vector<Action> actions, std::string png)
        : actions_(std::move(actions)), png_(std::move(png)) {}

    // Queues the look at the sheet and the actions.
    void Queue() {
        refusedBefore_ = machine::storeRefusedWrites();
        desktop::queueAction([this](HWND dialog) { Look(dialog); });
        for (const Action& action : actions_)
            desktop::queueAction([this, &action](HWND dialog) { Perform(dialog, action); });
        // The boxes are listed with the sheet, on standard output, not echoed as errors; so is
        // a dialog closed for want of actions.
        machine::setMessageBoxEcho(false);
        desktop::setAbandonNotice(false);
        machine::setMessageBoxScript(
            [this](const machine::MessageBoxRecord& box) { return Answer(box); });
    }
    // The answer queued for a message box that never came, or 0.
    int UnusedAnswer() const { return answer_; }
    // The files of a pick= queued for an open-file dialog that never came, or nothing.
    std::string UnusedPick() const { return pick_ && *pick_ ? pickText_ : std::string(); }
    // Whether the sheet ran every action (and every picture was written).
    bool Failed() const { return failed_; }
    bool Shown() const { return shown_; }
    // Whether the run said that the store refused a write of the driver.
    bool ToldRefusal() const { return toldRefusal_; }
    // The picture the run drew under the file's name, or nullptr: a record written there would
    // take its place without a word.
    const std::string* PictureAt(const std::string& file) const {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path named = fs::weakly_canonical(file, error);
        for (const std::string& picture : pictures_) {
            std::error_code other;
            if (fs::equivalent(file, picture, other) ||
                (!error && fs::weakly_canonical(picture, other) == named && !other))
                return &picture;
        }
        return nullptr;
    }

private:
    static HWND Tabs(HWND sheet) { return GetDlgItem(sheet, IDC_SHEET_TABS); }
    static HWND CurrentPage(HWND sheet) {
        return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    static int PageCount(HWND sheet) {
        return Tabs(sheet) ? int(SendMessageW(Tabs(sheet), TCM_GETITEMCOUNT, 0, 0)) : 0;
    }
    static std::string PageTitle(HWND sheet, int index) {
        WCHAR text[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(Tabs(sheet), TCM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
        return toUtf8(text);
    }

    void Picture(const std::string& name,
                 const std::function<bool(const std::string&, std::string*)>& render) {
        if (png_.empty())
            return;
        const std::string file = png_ + "/" + name + ".png";
        std::string error;
        if (render(file, &error)) {
            std::printf("  picture: %s\n", file.c_str());
            pictures_.push_back(file);
        } else {
            std::fprintf(stderr, "tarnhost sheet: no picture %s: %s\n", file.c_str(),
                         error.c_str());
            failed_ = true;
        }
    }

    // Shows a page; false when it does not open.
    bool ShowPage(HWND sheet, int index) {
        if (!Tabs(sheet))
            return false;
        // A page whose dialog cannot be made leaves the page shown before it in front, even
        // though its tab was clicked.
        const int shownBefore = int(SendMessageW(Tabs(sheet), TCM_GETCURSEL, 0, 0));
        HWND before = CurrentPage(sheet);
        desktop::choose(Tabs(sheet), index);
        HWND page = CurrentPage(sheet);
        return page && (page != before || shownBefore == index);
    }

    // A message box: listed, drawn, and answered with the answer queued for it, else with its
    // default button.
    int Answer(const machine::MessageBoxRecord& box) {
        ++messages_;
        const std::vector<int> buttons = boxButtons(box.style);
        const size_t defaultButton = std::min<size_t>((box.style >> 8) & 3, buttons.size() - 1);
        int answer = buttons[defaultButton];
        const int asked = answer_;
        answer_ = 0;
        if (asked && std::find(buttons.begin(), buttons.end(), asked) == buttons.end()) {
            std::string names;
            for (int button : buttons)
                names += std::string(names.empty() ? "" : ", ") + buttonName(button);
            // The box is answered as Enter would answer it; the actions after it are dropped.
            Report("message box " + std::to_string(messages_) + " has no " + buttonName(asked) +
                   " button (it has " + names + ")");
        } else if (asked) {
            answer = asked;
        }
        std::printf("message box %d: \"%s\": %s: answered %s\n", messages_,
                    toUtf8(box.caption).c_str(), toUtf8(box.text).c_str(), buttonName(answer));
        Picture("message-" + std::to_string(messages_),
                [&](const std::string& file, std::string* error) {
                    return desktop::renderMessageBox(box.caption, box.text, box.style, file, error);
                });
        return answer;
    }

    // Lists the dialog in front: the sheet's page shown, or the dialog itself.
    void Show(HWND dialog) {
        if (dialog == sheet_) {
            const int shown = int(SendMessageW(Tabs(dialog), TCM_GETCURSEL, 0, 0));
            std::printf("page %d \"%s\":\n", shown + 1, PageTitle(dialog, shown).c_str());
            if (HWND page = CurrentPage(dialog))
                std::fputs(desktop::dump(page).c_str(), stdout);
            return;
        }
        std::printf("dialog \"%s\":\n", windowText(dialog).c_str());
        std::fputs(desktop::dump(dialog).c_str(), stdout);
    }

    // The number of items of a combo box, list box or tab control; -1 for another control.
    static int ItemCount(HWND control) {
        WCHAR name[64] = {};
        GetClassNameW(control, name, 64);
        const std::string kind = toUtf8(name);
        if (kind == "ComboBox")
            return int(SendMessageW(control, CB_GETCOUNT, 0, 0));
        if (kind == "ListBox")
            return int(SendMessageW(control, LB_GETCOUNT, 0, 0));
        if (kind == "SysTabControl32")
            return int(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
        return -1;
    }

    void Look(HWND sheet) {
        shown_ = true;
        sheet_ = sheet;
        const int pages = PageCount(sheet);
        std::printf("sheet \"%s\": %d page%s\n", windowText(sheet).c_str(), pages,
                    pages == 1 ? "" : "s");
        for (int i = 0; i < pages; ++i) {
            const std::string title = PageTitle(sheet, i);
            if (!ShowPage(sheet, i)) {
                std::printf("page %d \"%s\": does not open (its dialog could not be made)\n", i + 1,
                            title.c_str());
                continue;
            }
            std::printf("page %d \"%s\":\n", i + 1, title.c_str());
            std::fputs(desktop::dump(CurrentPage(sheet)).c_str(), stdout);
            Picture("page-" + std::to_string(i + 1),
                    [sheet](const std::string& file, std::string* error) {
                        return desktop::render(sheet, file, error);
                    });
        }
        if (pages > 0)
            ShowPage(sheet, 0);
    }

    // The control of an action: on the page shown, else on the dialog itself.
    HWND Control(HWND dialog, int id) {
        if (dialog == sheet_)
            if (HWND page = CurrentPage(dialog))
                if (HWND control = GetDlgItem(page, id))
                    return control;
        return GetDlgItem(dialog, id);
    }

    void Perform(HWND dialog, const Action& action) {
        if (failed_) { // an action that could not be done cancels the rest
            desktop::press(VK_ESCAPE);
            return;
        }
        // Once the store refused a write of the driver (another process holds it), nothing the
        // sheet does can be stored: the person learns why now, not from a control the driver
        // disabled for want of the right to write.
        if (machine::storeRefusedWrites() != refusedBefore_) {
            toldRefusal_ = true;
            return Fail(notStored(machine::storeRefusal()));
        }
        if (dialog != sheet_ && dialog != lastDialog_)
            Introduce(dialog);
        std::printf("action %s\n", action.text.c_str());
        if (action.verb == "show")
            return Show(dialog);
        if (action.verb == "png")
            return StepPicture(dialog, action);
        if (action.verb == "answer") {
            // An answer no box took is not dropped for the next one without a word.
            if (answer_ != 0)
                return Fail(std::string("the answer ") + buttonName(answer_) +
                            " was not used: no message box came before " + action.text);
            answer_ = action.id;
            return;
        }
        if (action.verb == "page")
            return OpenPage(dialog, action);
        if (action.verb == "pick") {
            if (const std::string unused = UnusedPick(); !unused.empty())
                return Fail("the pick " + unused +
                            " was not used: no open-file dialog came before " + action.text);
            return Pick(action.target);
        }
        if (action.verb == "tab" || action.verb == "shift-tab") {
            desktop::press(VK_TAB, action.verb == "shift-tab");
            return;
        }
        if (action.verb == "ok" || action.verb == "cancel" || action.verb == "apply")
            return PressButton(dialog, action);
        Operate(dialog, action);
    }

    // A dialog an action opened, listed (and drawn) the first time an action meets it.
    void Introduce(HWND dialog) {
        lastDialog_ = dialog;
        ++dialogs_;
        std::printf("dialog %d \"%s\":\n", dialogs_, windowText(dialog).c_str());
        std::fputs(desktop::dump(dialog).c_str(), stdout);
        Picture("dialog-" + std::to_string(dialogs_),
                [dialog](const std::string& file, std::string* error) {
                    return desktop::render(dialog, file, error);
                });
    }

    void StepPicture(HWND dialog, const Action& action) {
        const std::string folder = action.target;
        const std::string file = folder + "/step-" + std::to_string(action.place) + ".png";
        std::string error;
        if (!desktop::render(dialog, file, &error))
            return Fail("no picture " + file + ": " + error);
        std::printf("  picture: %s\n", file.c_str());
        pictures_.push_back(file);
    }

    // The page of the action's number (from 1) or title; the last of that title.
    void OpenPage(HWND dialog, const Action& action) {
        const int pages = PageCount(dialog);
        int index = -1;
        const std::optional<long long> n = hostjob::ParseNumber(action.target);
        for (int i = 0; i < pages; ++i)
            if ((n && *n == i + 1) || PageTitle(dialog, i) == action.target)
                index = i;
        if (index < 0)
            return Fail("no page '" + action.target + "' (the sheet has " + std::to_string(pages) +
                        "): page=N takes N from 1 to " + std::to_string(pages) +
                        ", or a page's title as the listing shows it");
        if (!ShowPage(dialog, index))
            return Fail("page '" + action.target + "' does not open");
    }

    // ok, cancel or apply.
    void PressButton(HWND dialog, const Action& action) {
        const int id = action.verb == "ok"       ? IDOK
                       : action.verb == "cancel" ? IDCANCEL
                                                 : IDC_SHEET_APPLY;
        HWND button = GetDlgItem(dialog, id);
        const std::string named =
            (dialog == sheet_ ? "sheet \"" : "dialog \"") + windowText(dialog) + "\"";
        if (button && IsWindowVisible(button) && !IsWindowEnabled(button))
            return Fail("the " + action.verb + " button of " + named +
                        " is disabled: a person cannot press it until the dialog enables it");
        if (!button || !IsWindowVisible(button)) {
            std::string has;
            for (const auto& [verb, other] : {std::pair{"ok", IDOK}, std::pair{"cancel", IDCANCEL},
                                              std::pair{"apply", IDC_SHEET_APPLY}}) {
                HWND present = GetDlgItem(dialog, other);
                if (present && IsWindowVisible(present) && IsWindowEnabled(present))
                    has += std::string(has.empty() ? "" : ", ") + verb;
            }
            return Fail(named + " has no " + action.verb + " button to press (" +
                        (has.empty() ? "it has none of ok, cancel, apply" : "it has " + has) + ")");
        }
        desktop::click(button);
    }

    // The actions on a control of the dialog: click, spin, choose and type. Only on what a
    // person can reach: a hidden control takes no click, as a disabled one takes none.
    void Operate(HWND dialog, const Action& action) {
        HWND control = Control(dialog, action.id);
        if (!control)
            return Fail(NoControl(dialog, action));
        if (!IsWindowVisible(control))
            return Fail(controlName(control) + " is hidden: a person cannot " + deed(action.verb) +
                        " until the dialog shows it");
        if (!IsWindowEnabled(control))
            return Fail(controlName(control) + " is disabled: a person cannot " +
                        deed(action.verb) + " until the dialog enables it");
        if (action.verb == "click") {
            desktop::click(control);
        } else if (action.verb == "spin") {
            WCHAR kind[64] = {};
            GetClassNameW(control, kind, 64);
            if (std::u16string_view(kind) != UPDOWN_CLASSW)
                return Fail("control " + std::to_string(action.id) + " is no up-down control");
            desktop::spin(control, int(hostjob::ParseNumber(action.value).value_or(0)));
        } else if (action.verb == "choose") {
            Choose(control, action);
        } else {
            desktop::typeOver(control, fromUtf8(action.value));
        }
    }

    // Where the dialog in front is said to be: the sheet's page shown, or the dialog.
    std::string InFront(HWND dialog) {
        if (dialog != sheet_)
            return "dialog \"" + windowText(dialog) + "\"";
        const int shown = int(SendMessageW(Tabs(dialog), TCM_GETCURSEL, 0, 0));
        return "page " + std::to_string(shown + 1) + " \"" + PageTitle(dialog, shown) + "\"";
    }

    // Why the action's control is not one of the dialog in front, and what the person can do:
    // act on the control that holds it (the edit field of a combo box is the combo box's), or
    // show the page it is on.
    std::string NoControl(HWND dialog, const Action& action) {
        const std::string id = std::to_string(action.id);
        const std::string none =
            "no control " + id + " on the dialog in front (" + InFront(dialog) + ")";
        std::vector<HWND> found;
        windowsOfId(dialog, action.id, found);
        for (HWND control : found) {
            HWND holder = GetParent(control);
            if (className(holder) == WC_DIALOGW) {
                // A page of the sheet other than the one shown.
                const std::string title = windowText(holder);
                for (int i = 0; dialog == sheet_ && i < PageCount(dialog); ++i)
                    if (PageTitle(dialog, i) == title)
                        return none + ": it is on page " + std::to_string(i + 1) + " \"" + title +
                               "\", which page=" + std::to_string(i + 1) + " shows";
                continue;
            }
            // The action as given, on the control that holds this one.
            const size_t colon = action.text.find(':');
            const std::string rest = colon == std::string::npos ? "" : action.text.substr(colon);
            return none + ": " + id + " is the " + controlKind(control) + " inside " +
                   controlName(holder) + "; act on that: " + action.verb + "=" +
                   std::to_string(GetDlgCtrlID(holder)) + rest;
        }
        return none + "; 'show' lists its controls";
    }

    void Choose(HWND control, const Action& action) {
        const long long index = hostjob::ParseNumber(action.value).value_or(0);
        const int count = ItemCount(control);
        if (count < 0)
            return Fail("control " + std::to_string(action.id) +
                        " has no items to choose from (it is no combo box, list or tabs)");
        if (index >= count)
            return Fail("control " + std::to_string(action.id) + " has " + std::to_string(count) +
                        " item" + (count == 1 ? "" : "s") +
                        (count ? " (0 to " + std::to_string(count - 1) + ")" : "") + ", no item " +
                        std::to_string(index));
        desktop::choose(control, int(index));
    }

    // The person's answer to the next open-file dialog: these files of one folder. Later
    // dialogs are cancelled.
    void Pick(const std::string& files) {
        desktop::OpenFileAnswer answer;
        answer.chosen = true;
        for (size_t start = 0; start <= files.size();) {
            size_t end = files.find(',', start);
            if (end == std::string::npos)
                end = files.size();
            const std::filesystem::path path =
                std::filesystem::absolute(files.substr(start, end - start));
            if (answer.names.empty())
                answer.directory = platform::WinPath::fromPosix(path.parent_path().string());
            answer.names.push_back(fromUtf8(path.filename().string()));
            start = end + 1;
        }
        auto pending = std::make_shared<std::optional<desktop::OpenFileAnswer>>(answer);
        pick_ = pending;
        pickText_ = "'" + files + "'";
        desktop::setOpenFileScript([pending](const desktop::OpenFileRequest& request) {
            std::printf("open-file dialog \"%s\"\n", toUtf8(request.title).c_str());
            desktop::OpenFileAnswer given;
            if (*pending) {
                given = **pending;
                pending->reset();
            }
            return given;
        });
    }

    void Report(const std::string& why) {
        std::fprintf(stderr, "tarnhost sheet: %s\n", why.c_str());
        failed_ = true;
    }
    void Fail(const std::string& why) {
        Report(why);
        desktop::press(VK_ESCAPE);
    }

    std::vector<Action> actions_;
    std::string png_;
    std::vector<std::string> pictures_; // the files drawn, as they were named
    HWND sheet_ = nullptr;
    HWND lastDialog_ = nullptr;
    int dialogs_ = 0;
    int messages_ = 0;
    int answer_ = 0; // the button the next message box is answered with; 0: its default
    // The files the next open-file dialog picks, until one takes them, and as given.
    std::shared_ptr<std::optional<desktop::OpenFileAnswer>> pick_;
    std::string pickText_;
    bool failed_ = false;
    bool shown_ = false;
    uint64_t refusedBefore_ = 0;
    bool toldRefusal_ = false;
};

// A folder for pictures: made when it is not there (its own folder must be), and one the
// pictures can be written into; never one of the store's files, where the database would find
// a folder in the place of its journal. False with the reason.
bool pictureFolder(const std::string& folder, std::string& problem) {
    if (const std::string kept = keptFileAt(folder); !kept.empty()) {
        problem = "cannot make the folder '" + folder + "' for the pictures: it is " + kept;
        return false;
    }
    std::error_code error;
    if (int failed = 0;
        !std::filesystem::exists(folder, error) && !makeOutsideFolder(folder, failed)) {
        problem =
            "cannot make the folder '" + folder + "' for the pictures: " + std::strerror(failed);
        return false;
    }
    if (!std::filesystem::is_directory(folder, error)) {
        problem = "'" + folder + "' is no folder for the pictures";
        return false;
    }
    return checkOutsideFileWritable(folder + "/page-1.png", problem);
}

// What the command line asks of the sheet.
struct SheetOptions {
    bool document = false, device = false;
    std::string in, out, png;
    std::vector<Action> actions;
};

// The options after the printer's name; kExitDone, or the exit code of the usage error said.
int readSheetOptions(const Arguments& a, SheetOptions& options) {
    for (size_t i = 1; i < a.size(); ++i) {
        const std::string& option = a[i];
        if (option == "--document" || option == "--device") {
            (option == "--document" ? options.document : options.device) = true;
            continue;
        }
        if (option != "--in" && option != "--out" && option != "--do" && option != "--png")
            return usageError("sheet", "unexpected argument '" + option + "'");
        if (i + 1 >= a.size())
            return usageError("sheet", "option '" + option + "' needs a value");
        const std::string& value = a[++i];
        std::string problem;
        if (option == "--do") {
            std::vector<Action>& actions = options.actions;
            actions.emplace_back();
            if (!parseAction(value, actions.back(), problem))
                return usageError("sheet", problem);
            actions.back().place = int(actions.size());
        } else {
            (option == "--in" ? options.in : option == "--out" ? options.out : options.png) = value;
        }
    }
    if (options.document == options.device)
        return usageError("sheet", "needs --document or --device");
    if (options.device && (!options.in.empty() || !options.out.empty()))
        return usageError("sheet", "--in and --out go with --document");
    return kExitDone;
}

// The folders for the pictures, of --png and of the png actions; kExitDone, or the exit code
// of the failure said.
int makePictureFolders(const SheetOptions& options) {
    std::string problem;
    if (!options.png.empty() && !pictureFolder(options.png, problem))
        return commandFailed("sheet", problem);
    for (const Action& action : options.actions)
        if (action.verb == "png" && !pictureFolder(action.target, problem))
            return commandFailed("sheet", problem + " (of '" + action.text + "')");
    return kExitDone;
}

// Why the sheet did not open: the printer's data file, when it tells, else the driver's answer.
int notOpened(const SheetOptions& options, LONG answer, const OpenedPrinter& printer,
              const std::string& given) {
    // A document sheet whose INIT added no page fails at once (-1), one that added none to
    // show answers ERR_CPSUI_NO_PROPSHEETPAGE; the device sheet only answers no.
    if (answer == ERR_CPSUI_NO_PROPSHEETPAGE || answer == -1 || options.device)
        return unservedPrinter("sheet", printer, given,
                               std::string("the ") + (options.document ? "document" : "device") +
                                   " sheet did not open: the driver added no page " +
                                   "to it (none of the printer's configuration " +
                                   "plug-ins gives one yet)");
    return unservedPrinter("sheet", printer, given,
                           "the sheet did not open (answer " + std::to_string(answer) + ")");
}

// The printer's default record as the device sheet left it.
void showDefaultRecord(OpenedPrinter& printer) {
    DWORD needed = 0;
    GetPrinterW(printer.handle(), 2, nullptr, 0, &needed);
    std::vector<uint8_t> info(needed);
    const auto* p = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    if (needed && GetPrinterW(printer.handle(), 2, info.data(), needed, &needed) && p->pDevMode) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(p->pDevMode);
        std::printf("the printer's default record:\n");
        std::fputs(describeRecord(std::vector<uint8_t>(bytes, bytes + p->pDevMode->dmSize +
                                                                  p->pDevMode->dmDriverExtra),
                                  settingName)
                       .c_str(),
                   stdout);
    } else {
        std::printf("the printer has no default record\n");
    }
}

// What the run left undone: an action that failed, actions the sheet closed before, an
// answer no message box took, files no open-file dialog picked. kExitDone when nothing.
int undone(const SheetRun& run, const std::vector<Action>& actions, size_t unrun) {
    if (run.Failed())
        return kExitFailed;
    // What the person asked for and the sheet never did is a failure too: the record shown
    // is not the one asked for.
    if (unrun > 0) {
        const Action& first = actions[actions.size() - unrun];
        return commandFailed("sheet", std::to_string(unrun) + " action" +
                                          (unrun == 1 ? " was" : "s were") + " not run, from '" +
                                          first.text + "' on: the sheet closed before them");
    }
    if (const int unused = run.UnusedAnswer())
        return commandFailed("sheet", std::string("the answer ") + buttonName(unused) +
                                          " was not used: no message box came after it");
    if (const std::string unused = run.UnusedPick(); !unused.empty())
        return commandFailed("sheet", "the pick " + unused +
                                          " was not used: no open-file dialog came after it");
    return kExitDone;
}

} // namespace

int sheetCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (a.empty() || a[0].rfind("--", 0) == 0)
        return usageError("sheet", "needs a printer name");
    SheetOptions options;
    if (const int bad = readSheetOptions(a, options); bad != kExitDone)
        return bad;
    const bool document = options.document, device = options.device;
    const std::string &in = options.in, &out = options.out;
    std::optional<std::vector<uint8_t>> input;
    std::string problem;
    if (!in.empty() && !(input = readRecordFile(in, problem)))
        return commandFailed("sheet", problem);
    // What the sheet's run would have nowhere to go is found before the sheet opens.
    if (!out.empty() && !prepareOutsideFile(out, problem))
        return commandFailed("sheet", problem);
    std::unique_ptr<OpenedPrinter> printer;
    // The printer folder opens a printer's own sheet with every right the person has, as the
    // administrator of the machine store does; an application only uses the printer.
    if (int failed = openServedPrinter("sheet", a[0],
                                       device ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE, printer))
        return failed;
    if (!takeDocumentRecord("sheet", in, input, a[0]))
        return kExitFailed;
    DriverModule module;
    if (!module.loaded())
        return commandFailed("sheet", module.error());
    auto properties = module.find<DocumentPropertiesCall>("DrvDocumentProperties");
    auto printerProperties = module.find<BOOL(WINAPI*)(HWND, HANDLE)>("PrinterProperties");
    if (!properties || !printerProperties)
        return commandFailed("sheet", "the module lacks DrvDocumentProperties");

    // The folders for the pictures are made once the sheet can run.
    if (const int failed = makePictureFolders(options); failed != kExitDone)
        return failed;
    SheetRun run(options.actions, options.png);
    run.Queue();
    std::vector<uint8_t> record;
    LONG answer = 0;
    // What the driver writes while the sheet runs (its OK's settings, a quick set, fonts) is
    // kept whole or not at all.
    noteStoredChange("the changes the " + std::string(document ? "document" : "device") +
                     " sheet made to printer '" + a[0] + "'");
    const std::string refused = asOneChange([&] {
        if (document) {
            const LONG size =
                properties(nullptr, printer->handle(), printer->name().data(), nullptr, nullptr, 0);
            record.assign(size_t(std::max<LONG>(size, 0)), 0);
            answer = properties(nullptr, printer->handle(), printer->name().data(),
                                reinterpret_cast<DEVMODEW*>(record.data()),
                                input ? reinterpret_cast<DEVMODEW*>(input->data()) : nullptr,
                                kPrompt | kCopy | (input ? kModify : 0));
        } else {
            answer = printerProperties(nullptr, printer->handle()) ? IDOK : IDCANCEL;
        }
    });
    // Actions the sheet never ran (it did not open) are dropped with it.
    const size_t unrun = desktop::pendingActions();
    const int abandoned = desktop::abandonedDialogs();
    desktop::reset();
    machine::setMessageBoxScript(nullptr);
    if (!run.Shown())
        return notOpened(options, answer, *printer, a[0]);
    if (abandoned > 0)
        std::printf("nothing left to do: %s closed with Cancel\n",
                    abandoned == 1 ? "the dialog in front was"
                                   : (std::to_string(abandoned) + " dialogs were").c_str());
    std::printf("sheet closed with %s\n", answer == IDOK ? "OK" : "Cancel");
    // Neither the record nor the printer's default is shown as the sheet's: the store kept
    // none of what the driver wrote.
    if (!refused.empty())
        return run.ToldRefusal() ? kExitFailed : commandFailed("sheet", notStored(refused));
    if (document && answer == IDOK) {
        std::fputs(describeRecord(record, settingName).c_str(), stdout);
        if (const std::string* picture = out.empty() ? nullptr : run.PictureAt(out))
            return commandFailed("sheet", "cannot write '" + out + "': it is the picture '" +
                                              *picture + "' the sheet drew");
        if (!out.empty() && !writeOutsideFile(out, record.data(), record.size(), problem))
            return commandFailed("sheet", problem);
    } else if (!document) {
        showDefaultRecord(*printer);
    }
    return undone(run, options.actions, unrun);
}
