// The host's `pipeline` command: a job of a printer of the host store, made by the concrete job
// command builder from the printer's current settings, through a chain of page filters into a
// recording element that stands where the output driver will be. It prints the command stream
// that reaches the recording element as an indented tree (class names, keys and the values of
// the bodies) and the files the filters create and remove in the printer's temporary directory
// on the way.
//
// Unlike the rest of the host, which reaches the module only by loading it, this command runs
// the pipeline's classes in the host's own process: the module exports no entry that drives a
// job.
#include "filters/GFilter.h"
#include "fonts/ftdtabse.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobPeripheral.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GTransformAttribute.h"
#include "host/pipeline/JobFilters.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/WinPath.h"
#include "platform/store/Spooler.h"
#include "winnt40/GDeviceJobBuilder.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/services/GPrinterKey.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The host's exit codes (host/Commands.h, which this layer does not see).
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int usageError(const std::string& message) {
    std::fprintf(stderr, "tarnhost pipeline: %s (try --help)\n", message.c_str());
    return kUsage;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "tarnhost pipeline: %s\n", message.c_str());
    return kFailed;
}

std::string ClassNameOf(const MPersistentObject* object) {
    const KvStringID name = KvStringIDForClassId(object->classId());
    return std::string(name.data(), name.length());
}

std::string Utf8(const KvWString& text) {
    const int length = int(text.length());
    if (length == 0)
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), n, nullptr, nullptr);
    return out;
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

// One line per object: its class, its key and what it holds; then its children.
void PrintObject(MPersistentObject* object, int depth) {
    if (!object)
        return;
    std::string line(size_t(depth) * 2, ' ');
    line += ClassNameOf(object) + " " + std::to_string(object->Key());
    if (auto* value = dynamic_cast<GValueAttribute*>(object)) {
        line += " = " + std::to_string(value->GetValue());
    } else if (auto* text = dynamic_cast<GStringAttribute*>(object)) {
        const KvCString& string = text->GetValue();
        line += " = \"" + std::string(string.data(), string.length()) + "\"";
    } else if (auto* media = dynamic_cast<GMedia*>(object)) {
        line += " id " + std::to_string(media->GetMediaId()) + " paper " +
                std::to_string(media->GetPaperSize().x) + "x" +
                std::to_string(media->GetPaperSize().y) + " printable " +
                std::to_string(media->GetPrintableSize().x) + "x" +
                std::to_string(media->GetPrintableSize().y) + " at " +
                std::to_string(media->GetPrintableOrigin().x) + "," +
                std::to_string(media->GetPrintableOrigin().y) + " rotation " +
                std::to_string(media->GetRotation());
    } else if (auto* transform = dynamic_cast<GTransformAttribute*>(object)) {
        line += " rotation " + std::to_string(transform->GetRotation()) + " offset " +
                std::to_string(transform->GetOffset().x) + "," +
                std::to_string(transform->GetOffset().y) + " scale " +
                std::to_string(transform->GetScale().x) + "," +
                std::to_string(transform->GetScale().y);
    }
    std::puts(line.c_str());
    if (auto* command = dynamic_cast<GCommand*>(object)) {
        if (command->GetBody())
            PrintObject(command->GetBody(), depth + 1);
    }
    std::unique_ptr<MChildIterator> children(object->NewChildIterator());
    while (children && children->Advance())
        PrintObject(children->Current(), depth + 1);
}

// Stands where the output driver will be: prints every command that reaches it.
class PipelineRecorder : public GFilter {
    M_CLASS(PipelineRecorder, GFilter, 0x7EF1, Trusted);

public:
    GCountedPtr Process(GCommand* command) override {
        GCountedPtr held(command);
        PrintObject(command, 1);
        return held;
    }
    DWORD GetWeight() override { return 0; }
};

// The chain as the builder sees its peripheral: each command through the filters in order,
// then into the recorder.
class PipelineChain : public GJobPeripheral {
public:
    explicit PipelineChain(MPersistentObject* configuration) : configuration_(configuration) {}

    GCountedPtr Process(GCommand* command) override {
        GCountedPtr current(command);
        for (auto& filter : filters) {
            GCountedPtr next = filter->Process(AsCommand(current.Get()));
            current = next;
        }
        return recorder.Process(AsCommand(current.Get()));
    }
    void Reset() override {
        for (auto& filter : filters)
            filter->Reset();
    }
    BOOL QueryJobMode() override {
        for (auto& filter : filters)
            if (!filter->QueryJobMode())
                return 0;
        return 1;
    }
    GScale GetScale(GState* documentState, GState* pageState, uint32_t pageIndex) override {
        GScale product;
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
    bool OutputDriverIsClassId(KvClassId) override { return false; }
    KvClassId OutputDriverClassId() override { return 0; }
    MPersistentObject* GetConfiguration() override { return configuration_; }

    std::vector<std::unique_ptr<GFilter>> filters;
    PipelineRecorder recorder;

private:
    MPersistentObject* configuration_;
};

// The files below the folder, by their path relative to it.
std::set<std::string> FilesBelow(const std::filesystem::path& folder) {
    std::set<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error))
            files.insert(std::filesystem::relative(it->path(), folder, error).string());
    }
    return files;
}

// Prints what changed in the folder since the last look.
class FileWatch {
public:
    explicit FileWatch(std::filesystem::path folder)
        : folder_(std::move(folder)), seen_(FilesBelow(folder_)) {}
    void Report() {
        std::set<std::string> now = FilesBelow(folder_);
        for (const std::string& file : now)
            if (!seen_.count(file))
                std::printf("  + %s\n", file.c_str());
        for (const std::string& file : seen_)
            if (!now.count(file))
                std::printf("  - %s\n", file.c_str());
        seen_ = std::move(now);
    }

private:
    std::filesystem::path folder_;
    std::set<std::string> seen_;
};

struct Options {
    std::string printer;
    std::vector<const hostjob::FilterKind*> filters;
    long pages = 1;
    long copies = 0; // 0: the settings' own
    std::vector<std::pair<uint32_t, SHORT>> values;
};

int ParseOptions(const std::vector<std::string>& arguments, Options& options) {
    if (arguments.empty())
        return usageError("needs a printer");
    options.printer = arguments[0];
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (i + 1 >= arguments.size())
            return usageError(option.rfind("--", 0) == 0 ? option + " needs a value"
                                                         : "unexpected '" + option + "'");
        const std::string& value = arguments[++i];
        if (option == "--filter") {
            const hostjob::FilterKind* found = hostjob::FindFilter(value);
            if (!found)
                return usageError("no filter '" + value + "' (filters: " + hostjob::FilterNames() +
                                  ")");
            options.filters.push_back(found);
        } else if (option == "--pages") {
            if (!hostjob::ParseNumber(value, 1, 10000, options.pages))
                return usageError("--pages takes a number from 1 to 10000, not '" + value + "'");
        } else if (option == "--copies") {
            if (!hostjob::ParseNumber(value, 1, 999, options.copies))
                return usageError("--copies takes a number from 1 to 999, not '" + value + "'");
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
    return kDone;
}

// Sets each KEY=VALUE wherever the settings hold the key (the document section and the n-up
// layout hold some keys twice), or adds it to the document section (362) where they do not.
void ApplyValues(GState& settings, const Options& options) {
    auto set = [&settings](uint32_t key, SHORT value, uint32_t sectionKey) {
        hostjob::SetValue(settings, key, value, sectionKey);
    };
    if (options.copies)
        set(291, SHORT(options.copies), GJobCommandBuilder::kJobSection);
    for (const auto& [key, value] : options.values)
        set(key, value, GJobCommandBuilder::kDocumentSection);
}

// The job: document start, the pages (one rectangle each), document end; the first failure
// ends it.
WORD RunJob(GDeviceJobBuilder& builder, const Options& options, FileWatch& files) {
    builder.RequestDocument(KvWString(u"pipeline"), builder.GetPrinterName());
    std::puts("document start");
    WORD answer = builder.StartJob();
    files.Report();
    for (long page = 1; answer == 0 && page <= options.pages; ++page) {
        std::printf("page %ld\n", page);
        builder.RequestPageStart();
        answer = builder.Submit(
            new GRectangleGraphic(GShortRect{100, 100, 1100, 700}, builder.GetGraphicBundle(), 0));
        if (answer == 0)
            answer = builder.Submit(builder.MakePageEnd());
        files.Report();
    }
    if (answer == 0) {
        std::puts("document end");
        answer = builder.Submit(builder.MakeDocumentEnd());
        files.Report();
    }
    return answer;
}

} // namespace

int pipelineCommand(const std::vector<std::string>& arguments) {
    Options options;
    if (int bad = ParseOptions(arguments, options); bad != kDone)
        return bad;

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
    ApplyValues(*settings, options);

    DWORD cookie = 0;
    auto* builder = dynamic_cast<GDeviceJobBuilder*>(static_cast<GJobCommandBuilder*>(
        server->LookupDevice(new GPrinterKey(printer, printerName, 0), cookie)));
    if (!builder)
        return failed("the printer's driver data cannot be read");
    PipelineChain chain(builder->GetJobConfiguration());
    for (const hostjob::FilterKind* kind : options.filters)
        chain.filters.emplace_back(kind->make());
    builder->SetJobSettings(settings.release());
    builder->SetJobPeripheral(&chain);

    KvWString temporary;
    GOSFactory::Instance()->GetSpoolTempDirectory(temporary, *builder);
    const std::string folder =
        platform::WinPath::toPosix(std::u16string_view(temporary.data(), temporary.length()));
    std::printf("printer %s, temporary directory %s\n", options.printer.c_str(),
                Utf8(temporary).c_str());
    std::string chainText;
    for (const hostjob::FilterKind* kind : options.filters)
        chainText += std::string(kind->name) + " -> ";
    std::printf("chain: %srecorder\n", chainText.c_str());
    FileWatch files{std::filesystem::path(folder)};

    builder->OnAttach();
    const WORD answer = RunJob(*builder, options, files);
    chain.filters.clear();
    builder->OnDetach();
    files.Report();
    builder->SetJobPeripheral(nullptr);
    server->ReleaseDevice(cookie);
    if (answer != 0)
        return failed("the job ended with error " + std::to_string(answer));
    return kDone;
}
