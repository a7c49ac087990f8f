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
#include "kv/KvFactory.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/peripherals/GPrinter.h"
#include "model/peripherals/GPrinterJobPeripheral.h"
#include "output/postscript/GPostScript.h"
#include "persist/GDeviceQueryProvider.h"
#include "platform/kernel/CodePage.h"
#include "winnt40/GDeviceJobBuilder.h"
#include "winnt40/services/GDeviceQueryRegistry.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    "                      job\n"
    "  --in RECORD         the settings record to print with\n"
    "  --pages N           the number of pages (1 unless given, at most 10000)\n"
    "  --set NAME=VALUE    changes a setting that the printer's settings hold; KEY=VALUE\n"
    "                      names it by its key number. The job gets what the driver would\n"
    "                      hold in a settings record: paper and paper-source take the\n"
    "                      numbers and names 'tarnhost caps' lists (papers, bins), and go\n"
    "                      with copies, collate and the resolution through the record as\n"
    "                      the driver reads an application's. A value the printer does not\n"
    "                      take (outside its range, or not one it lists) is refused, and so\n"
    "                      is a name or key its settings do not hold. Settings the property\n"
    "                      sheet sets together go together: a booklet gets the sheet paper\n"
    "                      the sheet gives it for the paper and needs duplex on, one page a\n"
    "                      sheet and scale 100; a quarter turn keeps the duplex binding's\n"
    "                      edge; duplex=0 ends a booklet.\n"
    "  --filter NAME       the page filters, in the order given, instead of the job's own\n"
    "                      chain:\n"
    "%s"
    "  --postscript-only   writes only the PostScript part of the job, which Ghostscript\n"
    "                      reads as it is (a PostScript printer only)\n"
    "\n"
    "settings (NAME and key):\n"
    "%s"
    "\n"
    "The job's own chain, each filter working on the document only when its settings ask\n"
    "for it:\n"
    "%s"
    "\n"
    "While standard error is a terminal the pages done are shown there; at the end a line\n"
    "tells the pages, the bytes (and bytes a page) and the time taken.\n"
    "\n"
    "examples:\n"
    "  tarnhost render Office --pages 4 --set pages-per-sheet=4 --out job.bin\n"
    "  tarnhost render Proofs --postscript-only --out job.ps &&\n"
    "    gs -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r100 -sOutputFile=page-%%d.png job.ps\n"
    "\n"
    "exit codes: 0 done, 1 no such printer, a file that cannot be read or written, or a job\n"
    "that failed, 2 bad usage\n";

// The settings key the command reads: the horizontal resolution.
constexpr uint32_t kResolutionKey = 323;

int usageError(const std::string& message) {
    std::fprintf(stderr, "tarnhost render: %s (see 'tarnhost render --help')\n", message.c_str());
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
        offered_ = true;
        return new GFileOutputChannel(KvWString(path_.c_str()));
    }
    bool IsRegistered() const { return registered_; }
    // Whether a channel was handed out: from then on the file holds the job, not what it held.
    bool Offered() const { return offered_; }

private:
    std::u16string path_;
    bool registered_ = false;
    bool offered_ = false;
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

// The PostScript part of a job file: what follows the job-control line that enters
// PostScript, up to the job-control footer.
constexpr const char* kEnterPostScript = "@ZKM ENTER LANGUAGE=POSTSCRIPT\r\n";
constexpr const char* kFooter = "\x1B%-12345X@ZKM EOJ";
// The job-control header and footer are short; they are looked for in this much of each end.
constexpr std::streamoff kEndBytes = std::streamoff{64} * 1024;

// Copies the PostScript part of the job file into out; false with the reason.
bool ExtractPostScript(const std::filesystem::path& job, const std::filesystem::path& out,
                       std::string& problem) {
    std::error_code error;
    const auto size = std::streamoff(std::filesystem::file_size(job, error));
    std::ifstream in(job, std::ios::binary);
    if (error || !in) {
        problem = "cannot read the job back";
        return false;
    }
    std::string head(size_t(std::min(size, kEndBytes)), '\0');
    in.read(head.data(), std::streamsize(head.size()));
    const size_t entered = head.find(kEnterPostScript);
    const std::streamoff tailAt = std::max<std::streamoff>(0, size - kEndBytes);
    std::string tail(size_t(size - tailAt), '\0');
    in.seekg(tailAt);
    in.read(tail.data(), std::streamsize(tail.size()));
    const size_t footer = tail.rfind(kFooter);
    if (!in || entered == std::string::npos || footer == std::string::npos) {
        problem = "the job has no PostScript part between its job-control lines";
        return false;
    }
    const std::streamoff begin = std::streamoff(entered + std::strlen(kEnterPostScript));
    const std::streamoff end = tailAt + std::streamoff(footer);
    if (end < begin) {
        problem = "the job has no PostScript part between its job-control lines";
        return false;
    }
    std::ofstream part(out, std::ios::binary | std::ios::trunc);
    in.seekg(begin);
    std::vector<char> buffer(1 << 20);
    for (std::streamoff left = end - begin; left > 0 && in && part;) {
        const auto n =
            std::streamsize(std::min<std::streamoff>(left, std::streamoff(buffer.size())));
        in.read(buffer.data(), n);
        part.write(buffer.data(), in.gcount());
        left -= in.gcount();
    }
    part.close();
    if (!in || !part) {
        problem = "cannot write '" + out.string() + "'";
        return false;
    }
    return true;
}

// Checks that the job file can be written: its folder exists, and it is no folder itself.
int CheckOut(const std::string& given, std::filesystem::path& out) {
    std::error_code error;
    out = std::filesystem::absolute(given, error);
    if (error || out.filename().empty())
        return failed("cannot write '" + given + "': it names no file");
    if (std::filesystem::is_directory(out, error))
        return failed("cannot write '" + given + "': it is a folder");
    if (!std::filesystem::is_directory(out.parent_path(), error))
        return failed("cannot write '" + given + "': no folder '" + out.parent_path().string() +
                      "'");
    return kDone;
}

} // namespace

int renderCommand(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            PrintHelp();
            return kDone;
        }
    }
    Options options;
    if (int bad = ParseOptions(arguments, options); bad != kDone)
        return bad;
    std::filesystem::path out;
    if (int bad = CheckOut(options.out, out); bad != kDone)
        return bad;
    std::optional<std::vector<uint8_t>> record;
    std::string problem;
    if (!options.in.empty() && !(record = hostjob::ReadRecordFile(options.in, problem)))
        return failed(problem);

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
    if (auto* resolution = dynamic_cast<GValueAttribute*>(job.Settings().FindByKey(kResolutionKey));
        resolution && resolution->GetValue() > 0)
        dpi = resolution->GetValue();

    FilterChain chain(*model);
    for (const hostjob::FilterKind* kind :
         options.filters.empty() ? hostjob::JobChain() : options.filters)
        chain.filters.emplace_back(kind->make());
    job.HandOverSettings();
    builder->SetJobPeripheral(&chain);

    // The job goes into a file of its own when only its PostScript part is kept.
    const std::filesystem::path jobFile =
        options.postScriptOnly ? std::filesystem::path(out.string() + ".job") : out;
    // The file is made (or kept) here, once the printer is known.
    std::error_code error;
    const bool existed = std::filesystem::exists(jobFile, error);
    if (FILE* probe = std::fopen(jobFile.c_str(), "ab")) {
        std::fclose(probe);
    } else {
        builder->SetJobPeripheral(nullptr);
        return failed("cannot write '" + options.out + "': " + std::strerror(errno));
    }
    FileChannelProvider provider(Utf16(jobFile.string()));
    if (!provider.IsRegistered()) {
        builder->SetJobPeripheral(nullptr);
        if (!existed)
            std::filesystem::remove(jobFile, error);
        return failed("the output channel cannot be offered");
    }

    const RepresentativePage page(dpi);
    if (!page.HasText())
        std::fprintf(stderr, "tarnhost render: the DejaVu faces cannot be had; the page has no "
                             "text\n");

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
        // one; a file the job never reached is left as it was.
        if (options.postScriptOnly || provider.Offered() || !existed)
            std::filesystem::remove(jobFile, error);
        return failed("the job ended with error " + std::to_string(answer) + " on page " +
                      std::to_string(pages) + " (driver " + ClassName(driverClass) + ")");
    }
    if (options.postScriptOnly) {
        const bool extracted = ExtractPostScript(jobFile, out, problem);
        std::filesystem::remove(jobFile, error);
        if (!extracted)
            return failed(problem);
    }
    const auto bytes = std::filesystem::file_size(out, error);
    const unsigned long long size = error ? 0 : static_cast<unsigned long long>(bytes);
    std::printf("%s: %ld page%s at %d dpi through %s, %llu bytes to %s (%llu a page) in %.2f s\n",
                options.printer.c_str(), pages, pages == 1 ? "" : "s", dpi,
                ClassName(driverClass).c_str(), size, options.out.c_str(),
                pages > 0 ? size / static_cast<unsigned long long>(pages) : size, seconds);
    return kDone;
}
