// The host's `render` command: the representative page, as many times as asked, made by the
// concrete job command builder from the settings a printer's driver reads from its default
// record (or from a record the person hands in), and sent through the page filters of the
// job and the printer peripheral of its model, whose job-control writer and installed output
// driver write the job into a file. The storing filters (copy page, reverse order, ...)
// spool the pages to disk and replay them.
//
// Like the pipeline command, it runs the pipeline's classes in the host's own process.
#include "filters/GFilter.h"
#include "graphics/GCommand.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GFileOutputChannel.h"
#include "graphics/GJobPeripheral.h"
#include "host/page/RepresentativePage.h"
#include "host/pipeline/HostJob.h"
#include "host/pipeline/JobFilters.h"
#include "host/pipeline/JobSettings.h"
#include "host/pipeline/NumberText.h"
#include "host/pipeline/PostScriptPart.h"
#include "host/pipeline/RecordDamage.h"
#include "kv/KvCrc32.h"
#include "kv/KvFactory.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "model/peripherals/GPrinter.h"
#include "model/peripherals/GPrinterJobPeripheral.h"
#include "output/postscript/GPostScript.h"
#include "persist/GDeviceQueryProvider.h"
#include "platform/gdi/FontFailure.h"
#include "platform/kernel/OutsideFile.h"
#include "winnt40/GDeviceJobBuilder.h"
#include "winnt40/services/GDeviceQueryRegistry.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using hostjob::kDone;
using hostjob::kFailed;
using hostjob::kUsage;

constexpr const char* kHelp =
    "usage: tarnhost render PRINTER --out FILE [--in RECORD] [--pages N]\n"
    "                       [--set NAME=VALUE]... [--filter NAME]... [--postscript-only]\n"
    "\n"
    "Prints the representative page (text in two faces, shapes, a photo and a scan) N\n"
    "times as an application's job prints it: with the settings the printer's driver\n"
    "reads from the printer's default record, or from the settings record RECORD (as\n"
    "'tarnhost record' and 'tarnhost sheet' write them), changed by --set; through the\n"
    "job's page filters, then the printer's job control and output driver, into FILE.\n"
    "\n"
    "options:\n"
    "  --out FILE          the job file: job-control lines, then the VQL, XL or PostScript\n"
    "                      job. It is written as a new file beside FILE that takes FILE's\n"
    "                      place once the job is whole: a job that fails leaves FILE as it\n"
    "                      was. A device or a pipe is written straight; '-' or /dev/stdout\n"
    "                      writes the job to standard output, and the line at the end goes\n"
    "                      to standard error.\n"
    "  --in RECORD         the settings record to print with, judged as 'tarnhost record\n"
    "                      --in' judges it (a damaged one is refused)\n"
    "  --pages N           the number of pages (1 unless given, at most 10000)\n"
    "  --set NAME=VALUE    changes a setting that the printer's settings hold; KEY=VALUE\n"
    "                      names it by its key number. The job gets what the driver would\n"
    "                      hold in a settings record: paper and paper-source take the\n"
    "                      numbers and names 'tarnhost caps' lists (papers, bins), and go\n"
    "                      with copies, collate and the resolution through the record as\n"
    "                      the driver reads an application's. A value the printer does not\n"
    "                      take (outside its range, or not one it lists) is refused, and so\n"
    "                      is a name or key its settings do not hold; a key given by number\n"
    "                      takes the values the job reads of it, and asks only for what the\n"
    "                      printer has installed, as a name does. Settings the property\n"
    "                      sheet sets together go together: a booklet gets the sheet paper\n"
    "                      the sheet gives it for the paper and needs duplex on, one page a\n"
    "                      sheet and scale 100; a quarter turn keeps the duplex binding's\n"
    "                      edge; duplex=0 ends a booklet.\n"
    "  --filter NAME       the page filters, in the order given, instead of the job's own\n"
    "                      chain:\n"
    "%s"
    "  --postscript-only   writes only the PostScript part of the job, as Ghostscript reads\n"
    "                      it (a PostScript printer only): without the job control and the\n"
    "                      printer's Ctrl-D bytes, and a job of the binary protocol (fast\n"
    "                      printing) with its quoted bytes made plain and its header saying\n"
    "                      its data are binary\n"
    "\n"
    "settings (NAME and key):\n"
    "%s"
    "\n"
    "The job's own chain, each filter working on the document only when its settings ask\n"
    "for it:\n"
    "%s"
    "\n"
    "While standard error is a terminal the pages done are shown there; at the end a line\n"
    "tells the pages, the bytes (and bytes a page), the time the whole command took and,\n"
    "of it, the time the job took from its start to its end. A write that fails says the\n"
    "system's reason and the page the job had reached.\n"
    "\n"
    "examples:\n"
    "  tarnhost render Office --pages 4 --set pages-per-sheet=4 --out job.bin\n"
    "  tarnhost render Proofs --postscript-only --out job.ps &&\n"
    "    gs -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r100 -sOutputFile=page-%%d.png job.ps\n"
    "\n"
    "exit codes: 0 done, 1 no such printer, a file that cannot be read or written, or a job\n"
    "that failed, 2 bad usage\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "tarnhost render: %s (see 'tarnhost render --help')\n", message.c_str());
    return kUsage;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "tarnhost render: %s\n", message.c_str());
    return kFailed;
}

void PrintHelp() {
    std::string chain;
    for (const hostjob::FilterKind* kind : hostjob::JobChain())
        chain += std::string(chain.empty() ? "" : ", ") + kind->name;
    const std::string indent(22, ' ');
    std::printf(kHelp, hostjob::Wrapped(hostjob::FilterNames(), indent, 88).c_str(),
                hostjob::SettingNamesHelp("  ").c_str(), hostjob::Wrapped(chain, "  ", 88).c_str());
}

struct Options {
    std::string printer;
    std::string out;
    std::string in;
    long pages = 1;
    bool postScriptOnly = false;
    std::vector<const hostjob::FilterKind*> filters;
    std::vector<hostjob::Assignment> changes;
};

int ParseOptions(const std::vector<std::string>& arguments, Options& options) {
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0)
        return usageError("needs a printer");
    options.printer = arguments[0];
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--postscript-only") {
            options.postScriptOnly = true;
            continue;
        }
        if (option.rfind("--", 0) != 0)
            return usageError("unexpected '" + option + "'");
        if (option != "--out" && option != "--in" && option != "--pages" && option != "--filter" &&
            option != "--set")
            return usageError("unknown option '" + option + "'");
        if (i + 1 >= arguments.size())
            return usageError(option + " needs a value");
        const std::string& value = arguments[++i];
        std::string problem;
        if (option == "--out") {
            options.out = value;
        } else if (option == "--in") {
            options.in = value;
        } else if (option == "--pages") {
            if (!hostjob::ParseNumber(value, 1, 10000, options.pages))
                return usageError("--pages takes a number from 1 to 10000, not '" + value + "'");
        } else if (option == "--filter") {
            const hostjob::FilterKind* found = hostjob::FindFilter(value);
            if (!found)
                return usageError("no filter '" + value + "' (filters: " + hostjob::FilterNames() +
                                  ")");
            options.filters.push_back(found);
        } else if (std::optional<hostjob::Assignment> change =
                       hostjob::ParseAssignment(value, problem)) {
            options.changes.push_back(*change);
        } else {
            return usageError(problem);
        }
    }
    if (options.out.empty())
        return usageError("needs --out FILE");
    return kDone;
}

// What the job's channels met on the way, for the command's last word: the system's reason
// for the first write that failed, and the bytes they took with their CRC-32, by which a file
// read back is known to hold them.
struct ChannelReport {
    int systemError = 0;
    uint64_t bytes = 0;
    uint32_t crc = 0;
};

// A file channel that tells the command what it met; the printer element owns it and
// deletes it when the job ends, so the report is shared.
class RenderChannel : public GFileOutputChannel {
public:
    RenderChannel(const KvWString& path, std::shared_ptr<ChannelReport> report)
        : GFileOutputChannel(path), report_(std::move(report)) {}
    RenderChannel(const KvWString& name, int descriptor, std::shared_ptr<ChannelReport> report)
        : GFileOutputChannel(name, descriptor), report_(std::move(report)) {}
    ~RenderChannel() override { Note(); }
    RenderChannel(const RenderChannel&) = delete;
    RenderChannel& operator=(const RenderChannel&) = delete;

    WORD Open(const KvWString& documentName) override {
        return Noted(GFileOutputChannel::Open(documentName));
    }
    WORD EndDocument() override { return Noted(GFileOutputChannel::EndDocument()); }
    WORD Close() override { return Noted(GFileOutputChannel::Close()); }
    WORD Abort() override { return Noted(GFileOutputChannel::Abort()); }

protected:
    WORD Deliver(const BYTE* data, DWORD count, DWORD& written) override {
        const WORD answer = GFileOutputChannel::Deliver(data, count, written);
        report_->bytes += written;
        report_->crc = KvCrc32(data, written, report_->crc);
        return Noted(answer);
    }

private:
    void Note() {
        if (report_->systemError == 0)
            report_->systemError = GetSystemError();
    }
    WORD Noted(WORD answer) {
        Note();
        return answer;
    }

    std::shared_ptr<ChannelReport> report_;
};

// Answers every request for a job's output channel with a channel into the file, or into
// the descriptor when there is one (standard output, which has no name to open).
class FileChannelProvider : public GDeviceQueryProvider {
public:
    static constexpr const char* kName = "render output";

    FileChannelProvider(std::u16string path, int descriptor)
        : path_(std::move(path)), descriptor_(descriptor),
          report_(std::make_shared<ChannelReport>()) {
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
        if (descriptor_ >= 0)
            return new RenderChannel(KvWString(path_.c_str()), descriptor_, report_);
        return new RenderChannel(KvWString(path_.c_str()), report_);
    }
    bool IsRegistered() const { return registered_; }
    const ChannelReport& Report() const { return *report_; }

private:
    std::u16string path_;
    int descriptor_;
    bool registered_ = false;
    std::shared_ptr<ChannelReport> report_;
};

// The filters, then the printer: each command through the filters in order, and what comes
// out of the last into the printer peripheral.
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

std::string ClassName(KvClassId id) {
    const KvStringID name = KvStringIDForClassId(id);
    return name.length() ? std::string(name.data(), name.length()) : std::to_string(id);
}

// Where a job that failed stopped, for the command's last word.
std::string StoppedAt(long pages, KvClassId driverClass) {
    return (pages == 0 ? std::string("before its first page")
                       : "on page " + std::to_string(pages)) +
           " (driver " + ClassName(driverClass) + ")";
}

// Shows the pages done on standard error while it is a terminal, on one line that the next
// report overwrites; the line is cleared at the end.
class Progress {
public:
    explicit Progress(long pages) : pages_(pages), shown_(isatty(STDERR_FILENO) == 1) {}
    ~Progress() {
        if (shown_ && reported_)
            std::fputs("\r\033[K", stderr);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Page(long done) {
        if (!shown_)
            return;
        std::fprintf(stderr, "\rrender: page %ld of %ld", done, pages_);
        std::fflush(stderr);
        reported_ = true;
    }
    void Finishing() {
        if (!shown_)
            return;
        std::fprintf(stderr, "\rrender: %ld pages done, ending the job", pages_);
        std::fflush(stderr);
        reported_ = true;
    }

private:
    long pages_;
    bool shown_;
    bool reported_ = false;
};

// When only the PostScript part of the job is kept, the whole job goes first to a file of
// the command's own: beside the job's file (on the disk the person chose for it), or in the
// temporary folder when the job goes to a device or a pipe. False with the reason.
bool MakeScratchFile(const OutsideFileWriter& output, OwnFile& scratch, std::string& problem) {
    std::error_code error;
    std::string folder = output.writesStraight()
                             ? std::filesystem::temp_directory_path(error).string()
                             : std::filesystem::path(output.destination()).parent_path().string();
    if (folder.empty())
        folder = ".";
    const std::string stem = output.writesStraight()
                                 ? std::string("tarnhost-job")
                                 : std::filesystem::path(output.target()).filename().string();
    if (int made = 0; !scratch.make(folder, stem, made)) {
        problem = "cannot make a file for the job in '" + folder + "': " + std::strerror(made);
        return false;
    }
    return true;
}

// Whether the page's text can be drawn as the machine has its faces: false, with why, when the
// disk fails to read a face's file (the job would go without its text); a machine without the
// faces gets the page without text, and a word on standard error.
bool TextCanBeDrawn(const RepresentativePage& page, std::string& problem) {
    const bool hasText = page.HasText();
    if (const std::string failure = platform::fontFileFailure(); !failure.empty()) {
        problem = failure + "; the page's text cannot be drawn";
        return false;
    }
    if (!hasText)
        std::fprintf(stderr, "tarnhost render: the DejaVu faces cannot be had; the page has no "
                             "text\n");
    return true;
}

} // namespace

int renderCommand(const std::vector<std::string>& arguments) {
    const auto commandStarted = std::chrono::steady_clock::now();
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            PrintHelp();
            return kDone;
        }
    }
    Options options;
    if (int bad = ParseOptions(arguments, options); bad != kDone)
        return bad;
    std::string problem;
    // Before any work: a job that could go nowhere is not made.
    if (!prepareOutsideFile(options.out, problem))
        return failed(problem);
    std::optional<std::vector<uint8_t>> record;
    if (!options.in.empty() && !(record = hostjob::ReadRecordFile(options.in, problem)))
        return failed(problem);
    if (!takeDocumentRecord("render", options.in, record, options.printer))
        return kFailed;

    hostjob::HostJob job;
    if (int code = job.Open(options.printer, record ? &*record : nullptr, options.changes, problem);
        code != kDone)
        return code == kUsage ? usageError(problem) : failed(problem);
    GDeviceJobBuilder* builder = &job.Builder();
    auto* model = dynamic_cast<GPrinter*>(builder->GetPrinterPeripheral());
    if (!model)
        return failed("the model of printer '" + options.printer + "' holds no printer peripheral");
    if (!model->GetOutputDriver())
        return failed("the model of printer '" + options.printer + "' holds no output driver");
    if (options.postScriptOnly && !dynamic_cast<GPostScript*>(model->GetOutputDriver()))
        return failed("printer '" + options.printer +
                      "' does not print PostScript (its driver is " +
                      ClassName(model->GetOutputDriver()->classId()) +
                      "): --postscript-only needs a PostScript printer");
    int dpi = 600;
    if (const GValueAttribute* resolution = FindValue(&job.Settings(), keys::kResolutionX);
        resolution && resolution->GetValue() > 0)
        dpi = resolution->GetValue();

    FilterChain chain(*model);
    for (const hostjob::FilterKind* kind :
         options.filters.empty() ? hostjob::JobChain() : options.filters)
        chain.filters.emplace_back(kind->make());
    job.HandOverSettings();
    builder->SetJobPeripheral(&chain);

    // The job goes to a new file beside the one named, which takes its place once the job
    // is whole; when only its PostScript part is kept, the whole job goes to a file of the
    // command's own first.
    OutsideFileWriter output;
    if (!output.begin(options.out, problem)) {
        builder->SetJobPeripheral(nullptr);
        return failed(problem);
    }
    OwnFile scratch;
    if (options.postScriptOnly && !MakeScratchFile(output, scratch, problem)) {
        builder->SetJobPeripheral(nullptr);
        return failed(problem);
    }
    // A file of the command's own is written and read back through the descriptor it was made
    // with: its name is another process's to reach as well. A device or a pipe is opened by its
    // name.
    const std::string jobFile = options.postScriptOnly ? scratch.path() : output.destination();
    const int jobDescriptor = options.postScriptOnly         ? scratch.descriptor()
                              : output.standardOutput() >= 0 ? output.standardOutput()
                                                             : output.newFileDescriptor();
    FileChannelProvider provider(hostjob::Utf16(jobFile), jobDescriptor);
    if (!provider.IsRegistered()) {
        builder->SetJobPeripheral(nullptr);
        return failed("the output channel cannot be offered");
    }

    const RepresentativePage page(dpi);
    if (!TextCanBeDrawn(page, problem)) {
        builder->SetJobPeripheral(nullptr);
        return failed(problem);
    }

    const auto started = std::chrono::steady_clock::now();
    WORD answer = 0;
    long pages = 0;
    {
        Progress progress(options.pages);
        builder->OnAttach();
        builder->RequestDocument(KvWString(u"render"), builder->GetPrinterName());
        answer = builder->StartJob();
        for (; answer == 0 && pages < options.pages; ++pages) {
            answer = page.Submit(*builder);
            progress.Page(pages + 1);
        }
        if (answer == 0) {
            progress.Finishing();
            answer = builder->Submit(builder->MakeDocumentEnd());
        }
    }
    const KvClassId driverClass = builder->GetOutputClassId();
    chain.filters.clear();
    builder->OnDetach();
    builder->SetJobPeripheral(nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (answer != 0) {
        // What the channel wrote is a job cut short, which a printer would take for a whole
        // one: it goes with the new file, and the file named stays as it was.
        output.cancel();
        const std::string where = StoppedAt(pages, driverClass);
        // When only the PostScript part is kept, the channel wrote the whole job into the
        // command's own file, and that is the file the disk did not take.
        if (const int system = provider.Report().systemError)
            return failed("cannot write '" + (options.postScriptOnly ? jobFile : options.out) +
                          "': " + std::strerror(system) + "; the job stopped " + where);
        if (const std::string cause = hostjob::FileFailureText(*builder); !cause.empty())
            return failed(cause + "; the job stopped " + where);
        return failed("the job ended with error " + std::to_string(answer) + " " + where);
    }
    uint64_t size = provider.Report().bytes;
    if (options.postScriptOnly) {
        hostjob::PostScriptPart part;
        const hostjob::JobFileWritten written{scratch.descriptor(), scratch.path(),
                                              provider.Report().bytes, provider.Report().crc};
        if (!hostjob::WritePostScriptPart(written, output, part, problem))
            return failed(problem);
        size = part.bytes;
    }
    if (!output.finish(problem))
        return failed(problem);
    const double wholeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - commandStarted).count();
    std::printf("%s: %ld page%s at %d dpi through %s, %llu bytes to %s (%llu a page) in %.2f s "
                "(the job %.2f s)\n",
                options.printer.c_str(), pages, pages == 1 ? "" : "s", dpi,
                ClassName(driverClass).c_str(), static_cast<unsigned long long>(size),
                options.out.c_str(),
                static_cast<unsigned long long>(pages > 0 ? size / uint64_t(pages) : size),
                wholeSeconds, seconds);
    return kDone;
}
