// The host's `pipeline` command: a job of a printer of the host store, made by the concrete job
// command builder from the settings the printer's driver reads from its default record (or
// from a record the person hands in), through a chain of page filters into a recording
// element that stands where the output driver will be. It prints the command stream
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
#include "graphics/GErrorCommand.h"
#include "graphics/GJobPeripheral.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GTransformAttribute.h"
#include "host/pipeline/FolderWatch.h"
#include "host/pipeline/HostJob.h"
#include "host/pipeline/JobFilters.h"
#include "host/pipeline/JobSettings.h"
#include "host/pipeline/NumberText.h"
#include "host/pipeline/RecordDamage.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MChildIterator.h"
#include "persist/model/MSpoolFolder.h"
#include "platform/kernel/WinPath.h"
#include "winnt40/GDeviceJobBuilder.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using hostjob::kDone;
using hostjob::kFailed;
using hostjob::kUsage;

constexpr const char* kHelp =
    "usage: tarnhost pipeline PRINTER [--in RECORD] [--pages N] [--copies N]\n"
    "                         [--set NAME=VALUE]... [--filter NAME]...\n"
    "\n"
    "Runs a job of N pages (each page one rectangle) as an application's job runs: with the\n"
    "settings the printer's driver reads from the printer's default record, or from the\n"
    "settings record RECORD, changed by --copies and --set; through the job's page filters\n"
    "into a recorder that stands where the output driver will be. Shows the commands that\n"
    "reach the recorder as a tree (class, key with the setting's name, value), and the files\n"
    "the filters make (+) and remove (-) in the printer's temporary folder on the way.\n"
    "\n"
    "options:\n"
    "  --in RECORD         the settings record to run with, judged as 'tarnhost record\n"
    "                      --in' judges it (a damaged one is refused)\n"
    "  --pages N           the number of pages (1 unless given, at most 10000)\n"
    "  --copies N          the copies, as --set copies=N\n"
    "  --set NAME=VALUE    changes a setting that the printer's settings hold; KEY=VALUE\n"
    "                      names it by its key number. The names, the values they take and\n"
    "                      the settings that go together are those of 'tarnhost render\n"
    "                      --help': the job gets what the driver would hold in a settings\n"
    "                      record, and a value the printer does not take is refused.\n"
    "  --filter NAME       the page filters, in the order given, instead of the job's own\n"
    "                      chain:\n"
    "%s"
    "\n"
    "The job's own chain, each filter working on the document only when its settings ask\n"
    "for it:\n"
    "%s"
    "\n"
    "example:\n"
    "  tarnhost pipeline Office --pages 3 --set reverse-order=1\n"
    "\n"
    "exit codes: 0 done, 1 no such printer, an unreadable record or a job that failed, 2 bad\n"
    "usage\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "tarnhost pipeline: %s (see 'tarnhost pipeline --help')\n",
                 message.c_str());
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

// One line per object: its class, its key and what it holds; then its children. The first
// error command met (a spooled page that could not be read back stands as one) is kept in
// error.
void PrintObject(MPersistentObject* object, int depth, GCountedPtr& error) {
    if (!object)
        return;
    if (error.IsNull() && object->classId() == GErrorCommand::kClassId)
        error.Assign(object);
    std::string line(size_t(depth) * 2, ' ');
    line += ClassNameOf(object) + " " + std::to_string(object->Key());
    if (const hostjob::SettingName* setting = hostjob::FindSetting(object->Key()))
        line += std::string(" (") + setting->name + ")";
    if (auto* value = dynamic_cast<GValueAttribute*>(object)) {
        line += " = " + std::to_string(value->GetValue());
    } else if (auto* text = dynamic_cast<GStringAttribute*>(object)) {
        line += " = \"" + hostjob::CodePageToUtf8(text->GetValue()) + "\"";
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
            PrintObject(command->GetBody(), depth + 1, error);
    }
    ForEachChild(object, [depth, &error](MPersistentObject& child) {
        PrintObject(&child, depth + 1, error);
    });
}

// Stands where the output driver will be: prints every command that reaches it.
class PipelineRecorder : public GFilter {
    M_CLASS(PipelineRecorder, GFilter, 0x7EF1, Trusted);

public:
    // An error met in what came, where the job could not find it (in a page read back from
    // a spool), is the answer: the job fails as a driver's would.
    GCountedPtr Process(GCommand* command) override {
        GCountedPtr held(command);
        GCountedPtr error;
        PrintObject(command, 1, error);
        return error.IsNull() ? held : error;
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

// Prints what the job's filters made and removed in the folder since the last look: the
// files of the spool folders this process made there. Another job that spools into the same
// folder at the same time makes and removes files too, which are not this job's.
class FileWatch {
public:
    explicit FileWatch(std::string folder) : folder_(folder), watch_(std::move(folder)) {}
    void Report() {
        const hostjob::FolderWatch::Changes changes = watch_.Look();
        for (const std::string& file : changes.made)
            if (IsOwn(file))
                std::printf("  + %s\n", file.c_str());
        for (const std::string& file : changes.removed)
            if (IsOwn(file))
                std::printf("  - %s\n", file.c_str());
    }

private:
    // file: a path below the folder, whose first part is the spool folder it lies in.
    bool IsOwn(const std::string& file) const {
        const size_t slash = file.find('/');
        return slash != std::string::npos &&
               MSpoolFolder::WasMadeHere(folder_ + "/" + file.substr(0, slash));
    }

    std::string folder_;
    hostjob::FolderWatch watch_;
};

struct Options {
    std::string printer;
    std::string in;
    std::vector<const hostjob::FilterKind*> filters;
    long pages = 1;
    std::vector<hostjob::Assignment> changes;
};

int ParseOptions(const std::vector<std::string>& arguments, Options& options) {
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0)
        return usageError("needs a printer");
    options.printer = arguments[0];
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option.rfind("--", 0) != 0)
            return usageError("unexpected '" + option + "'");
        if (option != "--in" && option != "--filter" && option != "--pages" &&
            option != "--copies" && option != "--set")
            return usageError("unknown option '" + option + "'");
        if (i + 1 >= arguments.size())
            return usageError(option + " needs a value");
        const std::string& value = arguments[++i];
        std::string problem;
        if (option == "--in") {
            options.in = value;
        } else if (option == "--filter") {
            const hostjob::FilterKind* found = hostjob::FindFilter(value);
            if (!found)
                return usageError("no filter '" + value + "' (filters: " + hostjob::FilterNames() +
                                  ")");
            options.filters.push_back(found);
        } else if (option == "--pages") {
            if (!hostjob::ParseNumber(value, 1, 10000, options.pages))
                return usageError("--pages takes a number from 1 to 10000, not '" + value + "'");
        } else if (option == "--copies") {
            // The printer's own range decides, as for --set copies: it is said once the
            // printer is known, for a number no setting holds as for one beyond the range.
            options.changes.push_back(*hostjob::ParseAssignment("copies=" + value, problem));
        } else if (std::optional<hostjob::Assignment> change =
                       hostjob::ParseAssignment(value, problem)) {
            options.changes.push_back(*change);
        } else {
            return usageError(problem);
        }
    }
    return kDone;
}

// The job: document start, the pages (one rectangle each), document end; the first failure
// ends it, on the page counted in reached.
WORD RunJob(GDeviceJobBuilder& builder, const Options& options, FileWatch& files, long& reached) {
    builder.RequestDocument(KvWString(u"pipeline"), builder.GetPrinterName());
    std::puts("document start");
    WORD answer = builder.StartJob();
    files.Report();
    for (long page = 1; answer == 0 && page <= options.pages; ++page) {
        reached = page;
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
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::string chain;
            for (const hostjob::FilterKind* kind : hostjob::JobChain())
                chain += std::string(chain.empty() ? "" : ", ") + kind->name;
            std::printf(kHelp,
                        hostjob::Wrapped(hostjob::FilterNames(), std::string(22, ' '), 88).c_str(),
                        hostjob::Wrapped(chain, "  ", 88).c_str());
            return kDone;
        }
    }
    Options options;
    if (int bad = ParseOptions(arguments, options); bad != kDone)
        return bad;
    std::optional<std::vector<uint8_t>> record;
    std::string problem;
    if (!options.in.empty() && !(record = hostjob::ReadRecordFile(options.in, problem)))
        return failed(problem);
    if (!takeDocumentRecord("pipeline", options.in, record, options.printer))
        return kFailed;

    hostjob::HostJob job;
    if (int code = job.Open(options.printer, record ? &*record : nullptr, options.changes, problem);
        code != kDone)
        return code == kUsage ? usageError(problem) : failed(problem);
    GDeviceJobBuilder* builder = &job.Builder();
    PipelineChain chain(builder->GetJobConfiguration());
    const std::vector<const hostjob::FilterKind*> kinds =
        options.filters.empty() ? hostjob::JobChain() : options.filters;
    for (const hostjob::FilterKind* kind : kinds)
        chain.filters.emplace_back(kind->make());
    job.HandOverSettings();
    builder->SetJobPeripheral(&chain);

    KvWString temporary;
    GOSFactory::Instance()->GetSpoolTempDirectory(temporary, *builder);
    const std::u16string_view temporaryPath(temporary.data(), temporary.length());
    const std::string folder = platform::WinPath::toPosix(temporaryPath);
    std::printf("printer %s, temporary directory %s\n", options.printer.c_str(),
                hostjob::Utf8(temporaryPath).c_str());
    std::string chainText;
    for (const hostjob::FilterKind* kind : kinds)
        chainText += std::string(kind->name) + " -> ";
    std::printf("chain: %srecorder\n", chainText.c_str());
    FileWatch files{folder};

    builder->OnAttach();
    long reached = 0;
    const WORD answer = RunJob(*builder, options, files, reached);
    chain.filters.clear();
    builder->OnDetach();
    files.Report();
    builder->SetJobPeripheral(nullptr);
    if (answer != 0) {
        const std::string where =
            reached == 0 ? "before its first page" : "on page " + std::to_string(reached);
        if (const std::string cause = hostjob::FileFailureText(*builder); !cause.empty())
            return failed(cause + "; the job stopped " + where);
        return failed("the job ended with error " + std::to_string(answer) + " " + where);
    }
    return kDone;
}
