/*
 * Lists, finds, adds, changes and removes spooler forms: the fixed table from builtIn comes first,
 * then the rows of the store's forms table in seq order. Names match case-insensitively, against
 * built-ins by comparison and against stored rows through a fold column that holds the upper-cased
 * name. Each change runs as one HostStore::write transaction. Each change calls find first, so add
 * never takes a name twice and set and remove never touch a built-in form.
 */
#include "platform/store/FormsDatabase.h"
#include "platform/kernel/Unicode.h"
#include "platform/store/SqlStatement.h"

namespace platform {
namespace {

// Every built-in form is marked FORM_BUILTIN, and its printable area covers the whole sheet:
// Letter gets size 215900 by 279400 and area 0,0 to 215900,279400.
FormsDatabase::Form paper(const char16_t* name, LONG width, LONG height) {
    return {name, FORM_BUILTIN, {width, height}, {0, 0, width, height}};
}

// Needs a positive size, with the area inside the sheet and left no more than right, top no more
// than bottom. An empty area such as 0,0,0,0 passes, while right = 300 on a sheet 200 wide fails.
bool validSize(const FormsDatabase::Form& form) {
    const RECTL& a = form.area;
    return form.size.cx > 0 && form.size.cy > 0 && a.left >= 0 && a.top >= 0 && a.left <= a.right &&
           a.top <= a.bottom && a.right <= form.size.cx && a.bottom <= form.size.cy;
}

} // namespace

// Built once, on the first call, as a function-local static that is returned by reference.
// Reserved48 and Reserved49 hold ids 48 and 49, so Letter Extra keeps id 50.
const std::vector<FormsDatabase::Form>& FormsDatabase::builtIn() {
    // Paper ids 1 to 68, in order.
    static const std::vector<Form> forms = {
        paper(u"Letter", 215900, 279400),
        paper(u"Letter Small", 215900, 279400),
        paper(u"Tabloid", 279400, 431800),
        paper(u"Ledger", 431800, 279400),
        paper(u"Legal", 215900, 355600),
        paper(u"Statement", 139700, 215900),
        paper(u"Executive", 184150, 266700),
        paper(u"A3", 297000, 420000),
        paper(u"A4", 210000, 297000),
        paper(u"A4 Small", 210000, 297000),
        paper(u"A5", 148000, 210000),
        paper(u"B4 (JIS)", 257000, 364000),
        paper(u"B5 (JIS)", 182000, 257000),
        paper(u"Folio", 215900, 330200),
        paper(u"Quarto", 215000, 275000),
        paper(u"10x14", 254000, 355600),
        paper(u"11x17", 279400, 431800),
        paper(u"Note", 215900, 279400),
        paper(u"Envelope #9", 98425, 225425),
        paper(u"Envelope #10", 104775, 241300),
        paper(u"Envelope #11", 114300, 263525),
        paper(u"Envelope #12", 120650, 279400),
        paper(u"Envelope #14", 127000, 292100),
        paper(u"C size sheet", 431800, 558800),
        paper(u"D size sheet", 558800, 863600),
        paper(u"E size sheet", 863600, 1117600),
        paper(u"Envelope DL", 110000, 220000),
        paper(u"Envelope C5", 162000, 229000),
        paper(u"Envelope C3", 324000, 458000),
        paper(u"Envelope C4", 229000, 324000),
        paper(u"Envelope C6", 114000, 162000),
        paper(u"Envelope C65", 114000, 229000),
        paper(u"Envelope B4", 250000, 353000),
        paper(u"Envelope B5", 176000, 250000),
        paper(u"Envelope B6", 176000, 125000),
        paper(u"Envelope", 110000, 230000),
        paper(u"Envelope Monarch", 98425, 190500),
        paper(u"6 3/4 Envelope", 92075, 165100),
        paper(u"US Std Fanfold", 377825, 279400),
        paper(u"German Std Fanfold", 215900, 304800),
        paper(u"German Legal Fanfold", 215900, 330200),
        paper(u"B4 (ISO)", 250000, 353000),
        paper(u"Japanese Postcard", 100000, 148000),
        paper(u"9x11", 228600, 279400),
        paper(u"10x11", 254000, 279400),
        paper(u"15x11", 381000, 279400),
        paper(u"Envelope Invite", 220000, 220000),
        paper(u"Reserved48", 1000, 1000),
        paper(u"Reserved49", 1000, 1000),
        paper(u"Letter Extra", 241300, 304800),
        paper(u"Legal Extra", 241300, 381000),
        paper(u"Tabloid Extra", 296926, 457200),
        paper(u"A4 Extra", 235458, 322326),
        paper(u"Letter Transverse", 215900, 279400),
        paper(u"A4 Transverse", 210000, 297000),
        paper(u"Letter Extra Transverse", 241300, 304800),
        paper(u"Super A", 227000, 356000),
        paper(u"Super B", 305000, 487000),
        paper(u"Letter Plus", 215900, 322326),
        paper(u"A4 Plus", 210000, 330000),
        paper(u"A5 Transverse", 148000, 210000),
        paper(u"B5 (JIS) Transverse", 182000, 257000),
        paper(u"A3 Extra", 322000, 445000),
        paper(u"A5 Extra", 174000, 235000),
        paper(u"B5 (ISO) Extra", 201000, 276000),
        paper(u"A2", 420000, 594000),
        paper(u"A3 Transverse", 297000, 420000),
        paper(u"A3 Extra Transverse", 322000, 445000),
    };
    return forms;
}

// Copies the built-in list, then appends stored forms by ascending seq, which the AUTOINCREMENT
// key makes the order in which they were added.
std::vector<FormsDatabase::Form> FormsDatabase::all() {
    std::vector<Form> forms = builtIn();
    SqlStatement s(store_.statements(), "SELECT name, flags, width, height, area_left, area_top, "
                                        "area_right, area_bottom FROM forms ORDER BY seq");
    while (s.step()) {
        // Columns 2 to 7 are width, height and the area's left, top, right and bottom, narrowed to
        // LONG.
        auto l = [&s](int column) { return static_cast<LONG>(s.integer(column)); };
        forms.push_back(
            {s.text(0), static_cast<DWORD>(s.integer(1)), {l(2), l(3)}, {l(4), l(5), l(6), l(7)}});
    }
    return forms;
}

// Looks a stored form up by its upper-cased name in the unique fold column, so at most one row
// matches; no match gives nullopt.
std::optional<FormsDatabase::Form> FormsDatabase::stored(std::u16string_view name) {
    SqlStatement s(store_.statements(), "SELECT name, flags, width, height, area_left, area_top, "
                                        "area_right, area_bottom FROM forms WHERE fold = ?");
    if (!s.bind(1, Unicode::upper(name)).step())
        return std::nullopt;
    auto l = [&s](int column) { return static_cast<LONG>(s.integer(column)); };
    return Form{
        s.text(0), static_cast<DWORD>(s.integer(1)), {l(2), l(3)}, {l(4), l(5), l(6), l(7)}};
}

// Built-ins are checked first, so a name that matches one is answered from the fixed table without
// a query.
std::optional<FormsDatabase::Form> FormsDatabase::find(std::u16string_view name) {
    for (const Form& form : builtIn())
        if (Unicode::equalIgnoreCase(form.name, name))
            return form;
    return stored(name);
}

DWORD FormsDatabase::add(const Form& form) {
    // Any flag bit other than FORM_PRINTER is refused, FORM_BUILTIN included, so add cannot store
    // a form that set and remove would then treat as fixed. The checks run in this order:
    // parameters, then size, then duplicate name.
    if (form.name.empty() || (form.flags & ~FORM_PRINTER) != 0)
        return ERROR_INVALID_PARAMETER;
    if (!validSize(form))
        return ERROR_INVALID_FORM_SIZE;
    // A name already used by a built-in or stored form, in any letter case, fails with
    // ERROR_FILE_EXISTS before anything is written.
    if (find(form.name))
        return ERROR_FILE_EXISTS;
    SqlStatement s(store_.statements(),
                   "INSERT INTO forms (name, fold, flags, width, height, area_left, "
                   "area_top, area_right, area_bottom) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The statement is prepared outside the write and bound inside it; fold gets the upper-cased
    // name that stored, set and remove match on. A refused write answers ERROR_CANTWRITE, and the
    // store keeps the reason as its last error.
    bool ok = store_.write([&] {
        return s.bind(1, form.name)
            .bind(2, Unicode::upper(form.name))
            .bind(3, form.flags)
            .bind(4, form.size.cx)
            .bind(5, form.size.cy)
            .bind(6, form.area.left)
            .bind(7, form.area.top)
            .bind(8, form.area.right)
            .bind(9, form.area.bottom)
            .run();
    });
    return ok ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// Only the size and area change: the name and flags in form are not used, and the row is matched
// by the upper-cased name that is passed in.
DWORD FormsDatabase::set(std::u16string_view name, const Form& form) {
    std::optional<Form> existing = find(name);
    // An unknown name answers ERROR_INVALID_FORM_NAME, and this check runs before the size check,
    // so a bad size on a missing form still reports the name.
    if (!existing)
        return ERROR_INVALID_FORM_NAME;
    if (existing->flags & FORM_BUILTIN)
        return ERROR_INVALID_PARAMETER; // the built-in forms are fixed
    if (!validSize(form))
        return ERROR_INVALID_FORM_SIZE;
    SqlStatement s(store_.statements(),
                   "UPDATE forms SET width = ?, height = ?, area_left = ?, "
                   "area_top = ?, area_right = ?, area_bottom = ? WHERE fold = ?");
    bool ok = store_.write([&] {
        return s.bind(1, form.size.cx)
            .bind(2, form.size.cy)
            .bind(3, form.area.left)
            .bind(4, form.area.top)
            .bind(5, form.area.right)
            .bind(6, form.area.bottom)
            .bind(7, Unicode::upper(name))
            .run();
    });
    return ok ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// Refuses unknown names and built-in forms, then deletes the one stored row whose fold equals the
// upper-cased name.
DWORD FormsDatabase::remove(std::u16string_view name) {
    std::optional<Form> existing = find(name);
    if (!existing)
        return ERROR_INVALID_FORM_NAME;
    if (existing->flags & FORM_BUILTIN)
        return ERROR_INVALID_PARAMETER;
    SqlStatement s(store_.statements(), "DELETE FROM forms WHERE fold = ?");
    // Passed as a Removal so that, on a full disk, the store may retry the delete with its journal
    // in memory.
    bool ok = store_.write([&] { return s.bind(1, Unicode::upper(name)).run(); },
                           HostStore::Change::Removal);
    return ok ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

} // namespace platform
