// The host's `render` command: the representative page, as many times as asked, made by the
// concrete job command builder from a printer's current settings (on A4 portrait) and sent
// through the printer peripheral of its model, whose job-control writer and installed output
// driver write the job into a file. Page filters named before the printer take the pages
// first: the storing ones (copy page, reverse order, ...) spool them to disk and replay them.
//
// Like the pipeline command, it runs the pipeline's classes in the host's own process.
#include "filters/GFilter.h"
#include "graphics/GCommand.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GFileOutputChannel.h"
#include "graphics/GJobPeripheral.h"
#include "host/page/RepresentativePage.h"
#include "host/pipeline/JobFilters.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/peripherals/GPrinter.h"
#include "model/peripherals/GPrinterJobPeripheral.h"
#include "persist/GDeviceQueryProvider.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/CodePage.h"
#include "platform/store/Spooler.h"
#include "winnt40/GDeviceJobBuilder.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/services/GDeviceQueryRegistry.h"
#include "winnt40/services/GPrinterKey.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The host's exit codes (host/Commands.h, which this layer does not see).
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The settings keys the command sets: the paper size and the orientation (portrait 0); and
// the one it reads, the horizontal resolution.
constexpr uint32_t kPaperSizeKey = 260;
constexpr uint32_t kOrientationKey = 265;
constexpr uint32_t kResolutionKey = 323;

int usageError(const std::string& message) {
    std::fprintf(stderr, "tarnhost render: %s (try --help)\n", message.c_str());
    return kUsage;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "tarnhost render: %s\n", message.c_str());
    return kFailed;
}

std::u16string Utf16(const std::string& text) {
    const int length = int(text.size());
    if (length == 0)
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), n);
    return out;
}

struct Options {
    std::string printer;
    std::string out;
    long pages = 1;
    std::vector<const hostjob::FilterKind*> filters;
    std::vector<std::pair<uint32_t, SHORT>> values;
};

int ParseOptions(const std::vector<std::string>& arguments, Options& options) {
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0)
        return usageError("needs a printer");
    options.printer = arguments[0];
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (i + 1 >= arguments.size())
            return usageError(option.rfind("--", 0) == 0 ? option + " needs a value"
                                                         : "unexpected '" + option + "'");
        const std::string& value = arguments[++i];
        if (option == "--out") {
            options.out = value;
        } else if (option == "--pages") {
            if (!hostjob::ParseNumber(value, 1, 10000, options.pages))
                return usageError("--pages takes a number from 1 to 10000, not '" + value + "'");
        } else if (option == "--filter") {
            const hostjob::FilterKind* found = hostjob::FindFilter(value);
            if (!found)
                return usageError("no filter '" + value + "' (filters: " + hostjob::FilterNames() +
                                  ")");
            options.filters.push_back(found);
        } else if (option == "--set") {
            std::pair<uint32_t, SHORT> setting;
            if (!hostjob::ParseSetting(value, setting))
                return usageError("--set takes KEY=VALUE (a key and a 16-bit number), not '" +
                                  value + "'");
            options.values.push_back(setting);
        } else {
            return usageError("unknown option '" + option + "'");
        }
    }
    if (options.out.empty())
        return usageError("needs --out FILE");
    return kDone;
}

// Answers every request for a job's output channel with a channel into the file.
class FileChannelProvider : public GDeviceQueryProvider {
public:
    static constexpr const char* kName = "render output";

    explicit FileChannelProvider(std::u16string path) : path_(std::move(path)) {
        registered_ = GDeviceQueryRegistry::Instance().Register(this, kName) == 0;
    }
    ~FileChannelProvider() override {
        if (registered_)
            GDeviceQueryRegistry::Instance().Unregister(kName);
    }
    FileChannelProvider(const FileChannelProvider&) = delete;
    FileChannelProvider& operator=(const FileChannelProvider&) = delete;

    FileChannelProvider* createSameKind() const override { return nullptr; }
    FileChannelProvider* duplicate() const override { return nullptr; }
    DWORD CapabilityMask() const override { return 0x1; }
    void* HandleQuery(void*, const char*, DWORD, void*) override {
        return new GFileOutputChannel(KvWString(path_.c_str()));
    }
    bool IsRegistered() const { return registered_; }

private:
    std::u16string path_;
    bool registered_ = false;
};

// The filters named, then the printer: each command through the filters in order, and what
// comes out of the last into the printer peripheral.
class FilterChain : public GJobPeripheral {
public:
    explicit FilterChain(GPrinter& printer) : printer_(printer) {}

    GCountedPtr Process(GCommand* command) override {
        GCountedPtr current(command);
        for (auto& filter : filters) {
            GCommand* next = AsCommand(current.Get());
            if (!next || next->classId() == GErrorCommand::kClassId)
                return current;
            current = filter->Process(next);
        }
        GCommand* last = AsCommand(current.Get());
        if (!last || last->classId() == GErrorCommand::kClassId)
            return current;
        return printer_.Process(last);
    }
    void Reset() override {
        for (auto& filter : filters)
            filter->Reset();
        printer_.Reset();
    }
    BOOL QueryJobMode() override {
        for (auto& filter : filters)
            if (!filter->QueryJobMode())
                return 0;
        return printer_.QueryJobMode();
    }
    GScale GetScale(GState* documentState, GState* pageState, uint32_t pageIndex) override {
        GScale product = printer_.GetScale(documentState, pageState, pageIndex);
        LONG mode = 0;
        for (auto& filter : filters) {
            if (product.x == 0.0f && product.y == 0.0f)
                break;
            if (!filter->IsEnabled())
                continue;
            const GScale scale = filter->GetScale(documentState, pageState, pageIndex, &mode);
            product.x *= scale.x;
            product.y *= scale.y;
        }
        return product;
    }
    bool OutputDriverIsClassId(KvClassId id) override { return printer_.OutputDriverIsClassId(id); }
    KvClassId OutputDriverClassId() override { return printer_.OutputDriverClassId(); }
    MPersistentObject* GetConfiguration() override { return printer_.GetConfiguration(); }

    std::vector<std::unique_ptr<GFilter>> filters;

private:
    GPrinterJobPeripheral printer_;
};

// The id of the printer's A4 paper (named "A4" in its paper sizes), or 0.
WORD FindA4(MPersistentObject* object) {
    if (!object)
        return 0;
    if (auto* media = dynamic_cast<GMedia*>(object); media && media->GetName() == KvCString("A4"))
        return media->GetMediaId();
    std::unique_ptr<MChildIterator> children(object->NewChildIterator());
    while (children && children->Advance())
        if (const WORD id = FindA4(children->Current()))
            return id;
    return 0;
}

std::string ClassName(KvClassId id) {
    const KvStringID name = KvStringIDForClassId(id);
    return name.length() ? std::string(name.data(), name.length()) : std::to_string(id);
}

} // namespace

int renderCommand(const std::vector<std::string>& arguments) {
    Options options;
    if (int bad = ParseOptions(arguments, options); bad != kDone)
        return bad;

    std::error_code error;
    const std::filesystem::path out = std::filesystem::absolute(options.out, error);
    if (error || out.filename().empty())
        return failed("cannot write '" + options.out + "': it names no file");
    if (std::filesystem::is_directory(out, error))
        return failed("cannot write '" + options.out + "': it is a folder");
    if (!std::filesystem::is_directory(out.parent_path(), error))
        return failed("cannot write '" + options.out + "': no folder '" +
                      out.parent_path().string() + "'");

    if (!GDeviceJobBuilder::OSFactory::Create())
        return failed("the driver's factory cannot be made");
    GDriverServer* server = GDriverServer::Create();
    if (!server)
        return failed("the driver server cannot be made");
    struct Teardown {
        ~Teardown() {
            delete GDriverServer::Instance();
            delete GOSFactory::Instance();
        }
    } teardown;

    std::u16string name = Utf16(options.printer);
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr))
        return failed("no printer '" + options.printer + "'");
    struct Closer {
        HANDLE handle;
        ~Closer() { ClosePrinter(handle); }
    } closer{printer};
    const KvWString printerName(name.data(), uint32_t(name.size()));

    // The settings an application gets from the printer: its current settings.
    std::unique_ptr<GState> settings;
    {
        DWORD cookie = 0;
        auto* driver = dynamic_cast<GUIDriver*>(
            server->Lookup(new GPrinterKey(printer, printerName, 0), cookie));
        if (!driver)
            return failed("the printer's driver data cannot be read");
        // As an application's device context does: the printer's default record first.
        driver->LoadSettings(nullptr);
        MPersistentObject* current = driver->GetCurrentSettings();
        settings.reset(dynamic_cast<GState*>(current));
        if (!settings)
            delete current;
        server->Release(cookie);
    }
    if (!settings)
        return failed("the printer has no settings");

    DWORD cookie = 0;
    auto* builder = dynamic_cast<GDeviceJobBuilder*>(static_cast<GJobCommandBuilder*>(
        server->LookupDevice(new GPrinterKey(printer, printerName, 0), cookie)));
    if (!builder)
        return failed("the printer's driver data cannot be read");
    struct Release {
        GDriverServer* server;
        DWORD cookie;
        ~Release() { server->ReleaseDevice(cookie); }
    } release{server, cookie};
    auto* model = dynamic_cast<GPrinter*>(builder->GetPrinterPeripheral());
    if (!model)
        return failed("the printer's model holds no printer peripheral");
    if (!model->GetOutputDriver())
        return failed("the printer's model holds no output driver");

    // A4 portrait, then what the caller sets.
    if (const WORD a4 = FindA4(builder->GetJobPaperSizes()))
        hostjob::SetValue(*settings, kPaperSizeKey, SHORT(a4),
                          GJobCommandBuilder::kDocumentSection);
    else
        std::fprintf(stderr,
                     "tarnhost render: the printer has no A4 paper; its own paper is used\n");
    hostjob::SetValue(*settings, kOrientationKey, 0, GJobCommandBuilder::kDocumentSection);
    for (const auto& [key, value] : options.values)
        hostjob::SetValue(*settings, key, value, GJobCommandBuilder::kDocumentSection);
    int dpi = 600;
    if (auto* resolution = dynamic_cast<GValueAttribute*>(settings->FindByKey(kResolutionKey));
        resolution && resolution->GetValue() > 0)
        dpi = resolution->GetValue();

    FilterChain chain(*model);
    for (const hostjob::FilterKind* kind : options.filters)
        chain.filters.emplace_back(kind->make());
    builder->SetJobSettings(settings.release());
    if (!chain.filters.empty())
        builder->SetJobPeripheral(&chain);

    // The file is made (or kept) here, once the printer is known.
    if (FILE* probe = std::fopen(out.c_str(), "ab")) {
        std::fclose(probe);
    } else {
        return failed("cannot write '" + options.out + "': " + std::strerror(errno));
    }
    FileChannelProvider provider(Utf16(out.string()));
    if (!provider.IsRegistered())
        return failed("the output channel cannot be offered");

    const RepresentativePage page(dpi);
    if (!page.HasText())
        std::fprintf(stderr, "tarnhost render: the DejaVu faces cannot be had; the page has no "
                             "text\n");

    builder->OnAttach();
    builder->RequestDocument(KvWString(u"render"), printerName);
    WORD answer = builder->StartJob();
    long pages = 0;
    for (; answer == 0 && pages < options.pages; ++pages)
        answer = page.Submit(*builder);
    if (answer == 0)
        answer = builder->Submit(builder->MakeDocumentEnd());
    const KvClassId driverClass = builder->GetOutputClassId();
    chain.filters.clear();
    builder->OnDetach();
    builder->SetJobPeripheral(nullptr);

    if (answer != 0)
        return failed("the job ended with error " + std::to_string(answer) + " on page " +
                      std::to_string(pages) + " (driver " + ClassName(driverClass) + ")");
    const auto bytes = std::filesystem::file_size(out, error);
    std::printf("%s: %ld page%s at %d dpi through %s, %llu bytes to %s\n", options.printer.c_str(),
                pages, pages == 1 ? "" : "s", dpi, ClassName(driverClass).c_str(),
                static_cast<unsigned long long>(error ? 0 : bytes), options.out.c_str());
    return kDone;
}
