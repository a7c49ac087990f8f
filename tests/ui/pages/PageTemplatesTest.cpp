// The dialog templates of the resource library as the pages' groups find them: each page holds
// every control its groups are made for, of the right kind, with the caption the pages quote
// and the help id of its group's table, and nothing that belongs to another dialog.
#include "tests/ui/pages/PageFixture.h"

#include "platform/kernel/Resource.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

using namespace pagetest;

// The kind of a control as KindOf derives it from the template's class name and, for buttons,
// statics and combo boxes, from its style bits. Other catches whatever matches none of these.
enum class Kind {
    Push,
    Check,
    Radio,
    Frame,
    OwnerButton,
    Text,
    Picture,
    Edit,
    List,
    TypedList,
    Spin,
    Tabs,
    Scroll,
    ListBox,
    Other
};

// One item of a template as ReadTemplate reads it. The class and title hold either the stored text
// or, for an ordinal, the name TextOrNumber gives back.
struct Control {
    DWORD helpId = 0;
    DWORD style = 0;
    int32_t id = 0;
    std::u16string className;
    std::u16string title;
};

// A template as read. ReadTemplate returns false for one that is not extended, and then reads no
// controls.
struct Template {
    bool extended = false;
    std::u16string caption;
    std::vector<Control> controls;
};

// The extended template format as resource compilers write it.
class TemplateReader {
public:
    // The reader keeps only the pointer and walks forward from offset 0, so the bytes must outlive
    // it.
    TemplateReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    template <class T>
    T Read() {
        T value{};
        // A read that would run past the end leaves the offset where it is and gives a zero value.
        // It also sets ok_ to false, and nothing sets it back, so one short read fails the whole
        // template.
        if (at_ + sizeof(T) > size_) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, data_ + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    // Rounds the offset up to a multiple of to; for example, 10 aligned to 4 becomes (10 + 3) / 4
    // * 4 = 12.
    void Align(size_t to) { at_ = (at_ + to - 1) / to * to; }
    std::u16string Text(char16_t first) {
        std::u16string text;
        // Starts from a character the caller has already read and stops at a zero. A failed read
        // also ends the loop, since ok_ turns false and the value read is zero.
        for (char16_t c = first; ok_ && c != 0; c = Read<char16_t>())
            text += c;
        return text;
    }
    std::u16string Text() { return Text(Read<char16_t>()); }
    // A text or, after 0xFFFF, a number (given back as its class name for the system atoms).
    std::u16string TextOrNumber() {
        // 0xFFFF marks an ordinal: the word after it is a number, not the first character of a
        // text.
        const char16_t first = Read<char16_t>();
        if (first != 0xFFFF)
            return Text(first);
        // Only the predefined class atoms 0x80 to 0x85 get a name back. Any other ordinal, such as
        // a numeric menu or title, comes back as "#" and its number is lost.
        switch (Read<WORD>()) {
        case 0x80:
            return u"Button";
        case 0x81:
            return u"Edit";
        case 0x82:
            return u"Static";
        case 0x83:
            return u"ListBox";
        case 0x84:
            return u"ScrollBar";
        case 0x85:
            return u"ComboBox";
        default:
            return u"#";
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Fills out with the dialog of that id from the resource library. It returns false when there is
// no such dialog, when the dialog is not in the extended format, or when it ends early. The header
// fields are read strictly in their stored order, because each field's offset follows from the
// ones before it.
bool ReadTemplate(WORD id, Template& out) {
    HMODULE library = UIHelpers::GetUIResourceHandle();
    HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (!found)
        return false;
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(library, found)));
    TemplateReader r(data, SizeofResource(library, found));
    // An extended template begins with version 1 and then 0xFFFF. Because && short-circuits, a
    // first word other than 1 stops after one read.
    out.extended = r.Read<WORD>() == 1 && r.Read<WORD>() == 0xFFFF;
    if (!out.extended)
        return false;
    r.Read<DWORD>(); // help id
    r.Read<DWORD>(); // extended style
    // The style is kept because DS_SETFONT decides whether a font block follows the caption.
    const DWORD style = r.Read<DWORD>();
    const WORD count = r.Read<WORD>();
    // The dialog's x, y, width and height are skipped.
    for (int i = 0; i < 4; ++i)
        r.Read<short>();
    r.TextOrNumber(); // menu
    r.TextOrNumber(); // class
    out.caption = r.Text();
    // Point size, weight, italic flag and character set, then the face name; they are read only to
    // move past them.
    if (style & DS_SETFONT) {
        r.Read<WORD>();
        r.Read<WORD>();
        r.Read<BYTE>();
        r.Read<BYTE>();
        r.Text();
    }
    // The loop stops once a read fails, so a template cut short yields fewer controls and a false
    // result.
    for (WORD i = 0; i < count && r.ok(); ++i) {
        // Each item of the extended format starts on a four-byte boundary, counted from the start
        // of the resource.
        r.Align(4);
        Control control;
        control.helpId = r.Read<DWORD>();
        // The item's extended style is skipped.
        r.Read<DWORD>();
        control.style = r.Read<DWORD>();
        for (int j = 0; j < 4; ++j)
            r.Read<short>();
        // The extended format stores the id in 32 bits, which keeps -1 distinct for the unnamed
        // statics the test passes over.
        control.id = r.Read<int32_t>();
        control.className = r.TextOrNumber();
        control.title = r.TextOrNumber();
        // The size of the item's creation data, whose bytes are skipped one by one.
        const WORD extra = r.Read<WORD>();
        for (WORD j = 0; j < extra; ++j)
            r.Read<BYTE>();
        out.controls.push_back(control);
    }
    return r.ok();
}

// Resource compilers write class names in capitals; the system compares them without case.
bool IsClass(const Control& c, std::u16string_view name) {
    // Only A to Z are folded, so "BUTTON" matches "Button". Names of different lengths never
    // match.
    if (c.className.size() != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        auto lower = [](char16_t ch) { return ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch; };
        if (lower(c.className[i]) != lower(name[i]))
            return false;
    }
    return true;
}

Kind KindOf(const Control& c) {
    if (IsClass(c, u"Button")) {
        // BS_TYPEMASK isolates the button type. Types not listed here, such as three-state boxes,
        // give Other, so a template using one fails its kind check.
        switch (c.style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            return Kind::Push;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
            return Kind::Check;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return Kind::Radio;
        case BS_GROUPBOX:
            return Kind::Frame;
        case BS_OWNERDRAW:
            return Kind::OwnerButton;
        default:
            return Kind::Other;
        }
    }
    if (IsClass(c, u"Static"))
        return (c.style & SS_TYPEMASK) == SS_OWNERDRAW ? Kind::Picture : Kind::Text;
    if (IsClass(c, u"Edit"))
        return Kind::Edit;
    if (IsClass(c, u"ComboBox"))
        return (c.style & 3) == CBS_DROPDOWNLIST ? Kind::List : Kind::TypedList;
    if (IsClass(c, u"ListBox"))
        return Kind::ListBox;
    if (IsClass(c, u"ScrollBar"))
        return Kind::Scroll;
    // The common-control classes are matched by their registered window-class names.
    if (IsClass(c, u"msctls_updown32"))
        return Kind::Spin;
    if (IsClass(c, u"SysTabControl32"))
        return Kind::Tabs;
    return Kind::Other;
}

// A control a group binds: its kind, the caption the pages quote (null: our own wording)
// and the help id of its group's table (0: none).
struct Want {
    int32_t id;
    Kind kind;
    // A null caption means the control's title is not compared.
    const char16_t* caption = nullptr;
    // The template's help id is compared with this value exactly, so the default 0 requires the
    // control to carry none.
    DWORD helpId = 0;
};

// A template id, the caption its dialog must carry (null: not compared), and every numbered
// control it must hold.
struct Page {
    WORD id;
    const char16_t* caption;
    std::vector<Want> controls;
};

// What every document page ends with: the About button, the sample page, the quick sets.
std::vector<Want> DocumentPage(std::vector<Want> controls) {
    // The About button, the sample picture, the typed list of quick sets and its button, appended
    // to the page's own controls.
    controls.push_back({11525, Kind::OwnerButton});
    controls.push_back({1070, Kind::Picture});
    controls.push_back({1011, Kind::TypedList});
    controls.push_back({1012, Kind::Push});
    return controls;
}
// Device pages add only the About button.
std::vector<Want> DevicePage(std::vector<Want> controls) {
    controls.push_back({11525, Kind::OwnerButton});
    return controls;
}

// Built once on the first call. Together with the first test's leftover check, this list is the
// whole set of numbered controls each template may hold: a control added to a template needs an
// entry here.
const std::vector<Page>& Pages() {
    using K = Kind;
    // One id may serve several dialogs, such as picture 2021 on pages 2000, 4000 and 7000, because
    // each template is checked on its own.
    static const std::vector<Page> pages = {
        {1000, u"Основные",
         DocumentPage({{1021, K::Edit, nullptr, 101},
                       {1022, K::Spin, nullptr, 101},
                       {1024, K::Text, nullptr, 101},
                       {1023, K::Text, nullptr, 101},
                       {1031, K::Radio, nullptr, 102},
                       {1032, K::Radio, nullptr, 103},
                       {1033, K::Check, nullptr, 104},
                       {1050, K::Push, nullptr, 105}})},
        {2000, u"Бумага",
         DocumentPage({{2010, K::Tabs, nullptr, 216},
                       {2011, K::Frame},
                       {2012, K::Text},
                       {2022, K::Check, nullptr, 214},
                       {2023, K::Text, nullptr, 214},
                       {2056, K::Radio, nullptr, 11110003},
                       {2057, K::Radio, nullptr, 11110001},
                       {2058, K::Radio, nullptr, 11110000},
                       {2059, K::Text},
                       {2060, K::Text},
                       {2063, K::OwnerButton},
                       {2015, K::List, nullptr, 202},
                       {2014, K::Text, nullptr, 215},
                       {2013, K::Text},
                       {2024, K::OwnerButton},
                       {2016, K::Push},
                       {2017, K::Text, u"Тип:"},
                       {2018, K::List, nullptr, 203},
                       {2019, K::List},
                       {2020, K::Text},
                       {2021, K::Picture},
                       {2025, K::OwnerButton}})},
        {3000, u"Макет",
         DocumentPage({{3010, K::Frame, u"Параметры &документа"},
                       {3030, K::Frame},
                       {3011, K::Check, nullptr, 302},
                       {3012, K::Check, nullptr, 303},
                       {3013, K::OwnerButton},
                       {3024, K::Check},
                       {3025, K::List},
                       {3026, K::OwnerButton},
                       {3027, K::Text},
                       {3015, K::Edit},
                       {3016, K::Spin},
                       {3017, K::Text},
                       {3018, K::OwnerButton},
                       {3019, K::List},
                       {3040, K::Check},
                       {3041, K::Picture},
                       {3031, K::Radio, u"По умолчанию"},
                       {3033, K::Radio, u"Нестандартное"},
                       {3032, K::Push, u"Параметры...", 309}})},
        {4000, u"Назначение",
         DocumentPage({{4017, K::Frame, u"Функции приемников"},
                       {4018, K::List, nullptr, 410},
                       {4019, K::Push, u"Параметры...", 411},
                       {4026, K::OwnerButton},
                       {4009, K::Frame},
                       {4021, K::Text},
                       {4022, K::List},
                       {4023, K::Text},
                       {4024, K::List},
                       {4025, K::OwnerButton},
                       {2021, K::Picture}})},
        {6000, u"Эффекты",
         DocumentPage({{6019, K::Picture},
                       {6020, K::Frame},
                       {6021, K::Edit, nullptr, 505},
                       {6022, K::Text, u"% от нормального размера", 505},
                       {6023, K::Scroll, nullptr, 506},
                       {6025, K::OwnerButton},
                       {6024, K::Check, u"П&ечать в формате документа на", 507},
                       {6033, K::List, nullptr, 508},
                       {6034, K::Check, u"Масштабировать до размера листа", 509},
                       {6026, K::OwnerButton},
                       {6011, K::List, nullptr, 501},
                       {6012, K::Check, u"Только первая страница", 503},
                       {6013, K::Push, u"Правка...", 502},
                       {6014, K::OwnerButton}})},
        {6500, u"  PS",
         DocumentPage({{6528, K::Text},
                       {6514, K::List},
                       {6529, K::Text},
                       {6515, K::List},
                       {6527, K::Text},
                       {6523, K::List},
                       {6041, K::Check, nullptr, 808},
                       {6042, K::Check, nullptr, 809},
                       {6530, K::Push, u"Дополнительно...", 321}})},
        {14000, u"Цвет",
         DocumentPage({{14002, K::Radio, u"&Автоматически", 1205},
                       {14003, K::Radio, u"Вручную", 1206},
                       {14001, K::Picture},
                       {14004, K::Push, nullptr, 1207},
                       {13523, K::Text},
                       {14116, K::Check, u"Печать в шкале серого", 1211},
                       {13529, K::List},
                       {13526, K::Check, nullptr, 1213},
                       {13525, K::List, nullptr, 1214},
                       {13527, K::Text},
                       {13528, K::Frame},
                       {13530, K::Text}})},
        {12000, u"Лотки",
         DevicePage({{12001, K::Frame, u"Назначения форм/лотков"},
                     {12002, K::Text, u"Лотки:"},
                     {12003, K::List},
                     {12004, K::Text},
                     {12005, K::Text, u"Размер (формы):"},
                     {12006, K::List},
                     {12007, K::Text, u"Тип:"},
                     {12008, K::List},
                     {12009, K::Push, u"Очистить все"},
                     {12011, K::Text},
                     {12012, K::Text}})},
        {7000, u"Конфигурация",
         DevicePage({{7013, K::List},
                     {7021, K::OwnerButton},
                     {7024, K::Check},
                     {7025, K::OwnerButton},
                     {7023, K::Check, u"Модуль двусторонней печати", 607},
                     {7033, K::List},
                     {7035, K::Text},
                     {7036, K::List},
                     {7037, K::List},
                     {7038, K::Text},
                     {7049, K::Push, nullptr, 6180},
                     {7052, K::Push, u"&Обновить сейчас", 605},
                     {2021, K::Picture}})},
        // The small dialogs of the framework.
        {11511,
         nullptr,
         {{11512, K::Text},
          {11513, K::Text},
          {11514, K::Edit},
          {IDOK, K::Push},
          {IDCANCEL, K::Push}}},
        {11535, nullptr, {{11530, K::Check}, {IDOK, K::Push}}},
        {11520,
         nullptr,
         {{11521, K::Text}, {11527, K::Picture}, {11522, K::ListBox}, {IDOK, K::Push}}},
        {9000,
         u"Параметры качества",
         {{9002, K::Text},
          {9008, K::Text},
          {9009, K::List, nullptr, 304},
          {9015, K::Check, nullptr, 310},
          {6044, K::Check, nullptr, 307},
          {3044, K::Check, nullptr, 308},
          {3021, K::Check, nullptr, 311},
          {3023, K::OwnerButton},
          {9020, K::Frame, nullptr, 306},
          {9021, K::Radio, nullptr, 306},
          {9022, K::Radio, nullptr, 306},
          {9023, K::Radio, nullptr, 306},
          {9024, K::Radio, nullptr, 306},
          {9033, K::Text},
          {9034, K::List, nullptr, 305},
          {IDOK, K::Push},
          {IDCANCEL, K::Push},
          {9, K::Push}}},
        {13000, nullptr, {{IDOK, K::Push}, {IDCANCEL, K::Push}, {9, K::Push}}},
        {13001, nullptr, {{IDOK, K::Push}, {IDCANCEL, K::Push}, {9, K::Push}}},
        // The watermark dialog of the effects page.
        {5000,
         u"Фоновые изображения, сведения",
         {{5002, K::ListBox, nullptr, 510},
          {5003, K::Push, u"Создать", 511},
          {5004, K::Push, u"Удалить", 512},
          {5006, K::Edit, nullptr, 521},
          {5008, K::Radio, nullptr, 513},
          {5009, K::Radio, nullptr, 514},
          {5021, K::Radio, nullptr, 519},
          {5022, K::Edit, nullptr, 520},
          {5028, K::Spin, nullptr, 524},
          {5016, K::Edit, nullptr, 518},
          {5017, K::Spin, nullptr, 518},
          {5012, K::List, nullptr, 515},
          {5014, K::List, nullptr, 516},
          {5019, K::List, nullptr, 517},
          {5027, K::List, nullptr, 523},
          {IDOK, K::Push},
          {IDCANCEL, K::Push},
          {9, K::Push}}},
    };
    return pages;
}

class PageTemplatesTest : public PageTest {};

TEST_F(PageTemplatesTest, EachTemplateHoldsTheControlsOfItsGroupsAndNoOthers) {
    for (const Page& page : Pages()) {
        SCOPED_TRACE(page.id);
        Template t;
        ASSERT_TRUE(ReadTemplate(page.id, t));
        // Dialogs without an expected caption are not compared on it.
        if (page.caption) {
            EXPECT_EQ(t.caption, page.caption);
        }
        // Controls are keyed by id. The -1 id of unnamed statics may repeat, so those controls are
        // left out of both the duplicate check and the leftover check.
        std::map<int32_t, const Control*> byId;
        for (const Control& c : t.controls) {
            if (c.id == -1)
                continue;
            // emplace gives false as its second value when the id is already present, which flags
            // a control that appears twice.
            EXPECT_TRUE(byId.emplace(c.id, &c).second) << "control " << c.id << " twice";
        }
        std::set<int32_t> wanted;
        for (const Want& want : page.controls) {
            SCOPED_TRACE(want.id);
            wanted.insert(want.id);
            auto found = byId.find(want.id);
            // ASSERT ends the whole test at the first absent control, so the pages after it in the
            // list go unchecked in that run.
            ASSERT_NE(found, byId.end()) << "missing";
            const Control& c = *found->second;
            EXPECT_EQ(KindOf(c), want.kind);
            if (want.caption) {
                EXPECT_EQ(c.title, want.caption);
            }
            // Compared for every listed control, so one listed without a help id must have 0 in
            // the template.
            EXPECT_EQ(c.helpId, want.helpId);
        }
        // Every numbered control left over, one that no Want claims, fails here.
        for (const auto& [id, control] : byId)
            EXPECT_TRUE(wanted.count(id)) << "control " << id << " belongs to no group";
    }
    // The notice of source 18 says in its own words why it shows.
    Template notice;
    // Dialog 11535 lists only a check box and OK, so its explaining text is one of the unnamed
    // statics. Here it is required to exist with a non-empty title.
    ASSERT_TRUE(ReadTemplate(11535, notice));
    bool text = false;
    for (const Control& c : notice.controls)
        text = text || (KindOf(c) == Kind::Text && !c.title.empty());
    EXPECT_TRUE(text);
}

// Runs each page's builder and checks the groups it creates against the template. Every control a
// group's table binds must exist, and its help id must match where the table gives one.
TEST_F(PageTemplatesTest, TheGroupsOfTheBuiltPagesFindTheirControlsAndHelpIds) {
    for (WORD id : {WORD{1000}, WORD{2000}, WORD{3000}, WORD{4000}, WORD{6000}, WORD{6500},
                    WORD{14000}, WORD{12000}, WORD{7000}}) {
        SCOPED_TRACE(id);
        GPageBuilders::Builder builder = GPageBuilders::Find(id);
        // Find returns null for an id that has no builder.
        ASSERT_NE(builder, nullptr) << "every page has its builder";
        Template t;
        ASSERT_TRUE(ReadTemplate(id, t));
        GPropertyPage page(nullptr, UIHelpers::GetUIResourceHandle(), id, &Session(), 1, 0);
        GPageBuild build{page, Session(), nullptr};
        builder(build);
        // The groups the builder added to the page are visited by index, and null slots are
        // skipped.
        for (size_t g = 0; g < page.GroupCount(); ++g) {
            GControlGroup* group = page.GroupAt(g);
            if (!group)
                continue;
            const GControlEntry* entry = group->ControlTable();
            // A group's control table ends at the entry whose controlId is 0.
            for (; entry->controlId != 0; ++entry) {
                SCOPED_TRACE(entry->controlId);
                const Control* found = nullptr;
                // The loop keeps the last control with that id. The first test already rules out
                // duplicates, so at most one can match.
                for (const Control& c : t.controls)
                    if (DWORD(c.id) == entry->controlId)
                        found = &c;
                ASSERT_NE(found, nullptr) << "a group binds a control the page lacks";
                // A table help id of 0 or 0xFFFFFFFF is not compared; every other one must equal
                // the template's exactly.
                if (entry->helpId != 0 && entry->helpId != 0xFFFFFFFF) {
                    EXPECT_EQ(found->helpId, entry->helpId);
                }
            }
        }
    }
}

TEST_F(PageTemplatesTest, ThePicturesAndTextsOfTheAboutBoxAreInTheLibrary) {
    HINSTANCE library = UIHelpers::GetUIResourceHandle();
    // The bitmaps are looked up by id only; their contents are not checked.
    for (WORD bitmap : {WORD{11251}, WORD{11252}, WORD{11255}, WORD{11256}})
        EXPECT_NE(FindResourceW(library, MAKEINTRESOURCEW(bitmap), RT_BITMAP), nullptr) << bitmap;
    // Each of these strings must load with exactly this text, including the single space of 11019.
    const std::pair<UINT, const char16_t*> strings[] = {
        {11015, u"Версия "}, {11016, u"4.3.2.207"}, {11018, u"1271 - CRel. 1271"}, {11019, u" "}};
    for (const auto& [id, text] : strings) {
        // LoadStringW cuts a longer string to fit the 64 characters, and the exact comparison that
        // follows would then fail.
        WCHAR loaded[64] = {};
        EXPECT_GT(LoadStringW(library, id, loaded, 64), 0) << id;
        EXPECT_EQ(std::u16string(loaded), text) << id;
    }
    WCHAR own[64] = {};
    // 11017 must only load; its wording is not fixed.
    EXPECT_GT(LoadStringW(library, 11017, own, 64), 0) << "a text of our own";
}

} // namespace
