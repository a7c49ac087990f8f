// What the tests of the spooling filters share: a fresh machine with a printer "Office"
// whose printer data names a temporary directory of the test's own, the factory, a job
// command builder that answers that printer, a configuration and a font database, and
// helpers that make documents and read what the filters send.
#pragma once

#include "filters/GFilter.h"
#include "fonts/GCommandCompositeOnDisk.h"
#include "fonts/GPageStoreLock.h"
#include "fonts/ftdtabse.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPointListGraphic.h"
#include "model/GConfiguration.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/WinPath.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "winnt40/services/GPrinterContext.h"
#include "winnt40/services/osfactry.h"

#include "model/ModelKeys.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace spooltest {

// The key under which a test page start carries its page number.
constexpr uint32_t kPageNumberKey = 900;

inline KvWString Kv(const std::u16string& text) {
    return KvWString(text.data(), uint32_t(text.size()));
}

// The factory of the tests: a printer object's own handle is the one the printer-data
// operations use.
class SpoolFactory : public GWinOSFactory {
public:
    HANDLE GetPrinterHandle(GPrinterContext& object) override { return object.GetPrinterHandle(); }
    void GetStoreName(KvWString& name, GPrinterContext&) override { name = KvWString(); }
};

// A printer of the machine, opened with all access for as long as the object lives.
class SpoolPrinter : public GPrinterContext {
public:
    explicit SpoolPrinter(const char16_t* name) : name_(name) {
        std::u16string printer = name;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(printer.data(), &handle_, &all))
            handle_ = nullptr;
    }
    ~SpoolPrinter() override {
        if (handle_)
            ClosePrinter(handle_);
    }
    const KvWString& GetPrinterName() const override { return name_; }
    HANDLE GetPrinterHandle() const override { return handle_; }
    MPersistentObject* GetSettingsTree() override { return nullptr; }
    GConfiguration* GetConfiguration() override { return nullptr; }

    // Sets a text value of the printer's data.
    bool SetText(const std::u16string& name, const std::u16string& text) {
        std::u16string value = name;
        return SetPrinterDataW(handle_, value.data(), REG_SZ,
                               reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                               DWORD((text.size() + 1) * 2)) == ERROR_SUCCESS;
    }

private:
    KvWString name_;
    HANDLE handle_ = nullptr;
};

// Adds the driver and a printer of that name: whether the printer is there.
inline bool AddSpoolPrinter(const char16_t* printerName) {
    std::u16string name = u"Tarn Colour", environment = u"Windows NT x86",
                   driverPath = u"\\drivers\\TARNDRV.DLL", data = u"\\drivers\\TARNMODEL.DAT",
                   config = u"\\drivers\\TARNUI.DLL";
    DRIVER_INFO_2W driver{3,           name.data(),  environment.data(), driverPath.data(),
                          data.data(), config.data()};
    AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver));
    std::u16string printer = printerName, port = u"LPT1:";
    PRINTER_INFO_2W info{};
    info.pPrinterName = printer.data();
    info.pPortName = port.data();
    info.pDriverName = name.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!added)
        return false;
    ClosePrinter(added);
    return true;
}

// A job's builder: its id is the job number, its printer the one given.
class SpoolBuilder : public GJobCommandBuilder {
public:
    SpoolBuilder(DWORD id, GPrinterContext* printer)
        : id_(id), printer_(printer), configuration_(new GConfiguration(keys::kConfiguration)),
          database_(this) {}
    DWORD GetObjectId() const override { return id_; }
    MPersistentObject* GetJobConfiguration() override { return configuration_.Get(); }
    GPrinterContext* GetPrinterContext() override { return printer_; }
    GFontDatabase* GetFontDatabase() override { return &database_; }
    GConfiguration* Configuration() { return static_cast<GConfiguration*>(configuration_.Get()); }
    GFontDatabase& Database() { return database_; }
    // The job's settings (none until given).
    GState* GetJobSettings() override { return settings_.get(); }
    void SetJobSettings(std::unique_ptr<GState> settings) { settings_ = std::move(settings); }

private:
    DWORD id_;
    GPrinterContext* printer_;
    GCountedPtr configuration_;
    GFontDatabase database_;
    std::unique_ptr<GState> settings_;
};

// A settings state of value attributes (key, value).
inline GState* Settings(std::initializer_list<std::pair<uint32_t, SHORT>> values,
                        uint32_t key = 0) {
    auto* state = new GState(key);
    for (const auto& [k, v] : values)
        state->AddChild(new GValueAttribute(v, k));
    return state;
}

inline SHORT ValueOf(MPersistentObject* holder, uint32_t key, SHORT missing = -1) {
    MPersistentObject* found = holder ? holder->FindByKey(key) : nullptr;
    auto* value = dynamic_cast<GValueAttribute*>(found);
    return value ? value->GetValue() : missing;
}

// The page number of a page command (its key 900), or 0 for a page without one.
inline int PageNumberOf(GCommand* pageStart) {
    return pageStart ? std::max<int>(0, ValueOf(pageStart->GetBody(), kPageNumberKey, 0)) : 0;
}

// The first command of that class in a page (a stored page read back), or null.
inline GCountedPtr FindIn(GCommand* page, KvClassId id) {
    GCountedPtr found;
    if (!page)
        return found;
    if (page->classId() == id) {
        found.Assign(page);
    } else if (page->classId() == GCommandCompositeOnDisk::kClassId) {
        page->FindByClassIdRef(found, id);
    } else if (page->classId() == GCommandComposite::kClassId) {
        auto* composite = static_cast<GCommandComposite*>(page);
        for (uint32_t i = 0; i < composite->ChildCount() && found.IsNull(); ++i)
            found = FindIn(AsCommand(composite->MemberAt(i)), id);
    }
    return found;
}

// What a command sent downstream holds, as words: "DS" document start, "DE" document end,
// "PB" pass break, "P3" a page (stored or in a composite) numbered 3, "blank" a page of a
// page start and a page end alone, or a page without a number, "abort", "none" (GNoCommand),
// "error2" (an error command of that id) and, for any other command, "other". The composite sent is
// spelt member by member.
inline void Spell(GCommand* command, std::vector<std::string>& words, bool top = false) {
    if (!command)
        return;
    switch (command->classId()) {
    case GDocumentStart::kClassId:
        words.push_back("DS");
        return;
    case GDocumentEnd::kClassId:
        words.push_back("DE");
        return;
    case GPassBreak::kClassId:
        words.push_back("PB");
        return;
    case GJobAbort::kClassId:
        words.push_back("abort");
        return;
    case GNoCommand::kClassId:
        words.push_back("none");
        return;
    case GErrorCommand::kClassId:
        words.push_back("error" +
                        std::to_string(static_cast<GErrorCommand*>(command)->GetErrorId()));
        return;
    case GCommandCompositeOnDisk::kClassId:
    case GCommandComposite::kClassId: {
        // A page: a stored one, or a composite member that holds a page start.
        const bool page = !top || command->classId() == GCommandCompositeOnDisk::kClassId;
        const GCountedPtr start = page ? FindIn(command, GPageStart::kClassId) : GCountedPtr();
        // A blank page: a page start and a page end alone.
        if (!start.IsNull() && command->classId() == GCommandComposite::kClassId &&
            command->ChildCount() == 2 &&
            FindIn(command, GPageEnd::kClassId).Get() ==
                static_cast<GCommandComposite*>(command)->MemberAt(1)) {
            words.push_back("blank");
            return;
        }
        if (!start.IsNull()) {
            const int number = PageNumberOf(AsCommand(start.Get()));
            words.push_back(number ? "P" + std::to_string(number) : "blank");
            return;
        }
        const std::unique_ptr<MChildIterator> members(command->NewChildIterator());
        while (members->Advance())
            Spell(AsCommand(members->Current()), words);
        return;
    }
    default:
        words.push_back("other");
    }
}

inline std::vector<std::string> Spelt(const GCountedPtr& command) {
    std::vector<std::string> words;
    Spell(AsCommand(command.Get()), words, true);
    return words;
}

// The names of the files in a folder, sorted ("" when the folder is not there).
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test runs on a fresh machine with the printer "Office" whose temporary directory
// ("TempDirectoryLocation") is a folder of the test's own, and a builder of job number 0.
class SpoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        ASSERT_TRUE(AddSpoolPrinter(u"Office"));
        factory_ = new SpoolFactory;
        printer_ = std::make_unique<SpoolPrinter>(u"Office");
        ASSERT_TRUE(printer_->SetText(u"TempDirectoryLocation",
                                      platform::WinPath::fromPosix(temp_.path())));
        builder_ = std::make_unique<SpoolBuilder>(0, printer_.get());
    }
    void TearDown() override {
        builder_.reset();
        printer_.reset();
        delete GOSFactory::Instance();
        machine::reset();
    }

    // A document start with the values as its settings, from the test's builder.
    GCommand* DocumentStart(std::initializer_list<std::pair<uint32_t, SHORT>> values) {
        return new GDocumentStart(KvWString(u"Letter"), KvWString(u"Office"), builder_.get(),
                                  Settings(values), 0);
    }
    // A page start numbered n (key 900) with further values.
    static GCommand* PageStart(int n,
                               std::initializer_list<std::pair<uint32_t, SHORT>> values = {}) {
        GState* settings = Settings(values);
        settings->AddChild(new GValueAttribute(SHORT(n), kPageNumberKey));
        return new GPageStart(settings, 0);
    }
    static GCommand* Graphic() {
        return new GRectangleGraphic(GShortRect{10, 10, 20, 20}, nullptr, 0);
    }

    // Sends the command through the filter: what goes on.
    static GCountedPtr Send(GFilter& filter, GCommand* command) {
        const GCountedPtr held(command);
        return filter.Process(command);
    }
    // Sends a page (start, one graphic, end) and answers whether every command was held back.
    static bool SendPage(GFilter& filter, int n,
                         std::initializer_list<std::pair<uint32_t, SHORT>> start = {},
                         std::initializer_list<std::pair<uint32_t, SHORT>> end = {}) {
        bool held = true;
        for (GCommand* command : {PageStart(n, start), Graphic(),
                                  static_cast<GCommand*>(new GPageEnd(Settings(end), 0))})
            held = Spelt(Send(filter, command)) == std::vector<std::string>{"none"} && held;
        return held;
    }

    // The folders made in the temporary directory, with their files.
    std::vector<std::string> SpoolFolders() const { return FilesIn(temp_.path()); }
    std::string Folder(const GFilter&) const {
        const auto folders = SpoolFolders();
        return folders.empty() ? std::string() : temp_.file(folders.back());
    }

    TempDir temp_;
    SpoolFactory* factory_ = nullptr;
    std::unique_ptr<SpoolPrinter> printer_;
    std::unique_ptr<SpoolBuilder> builder_;
};

} // namespace spooltest
