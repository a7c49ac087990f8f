// The representative page through the reference printers as the host's render command prints
// it: the job command builder of the printer (its current settings, the paper and resolution
// asked for, portrait), the printer peripheral of its model, the job-control writer and the
// installed output driver (VQL or XL), into an output channel that only counts the bytes.
//
// later:0 times a whole job of one page per iteration, so every iteration downloads the
// page's fonts again; later:1 times one page per iteration in one job whose first page went
// before the clock started, so the printer already holds the fonts. pages_per_second and
// bytes_per_page are the counters to read. The page is the same A4 page at every paper size
// (on A5 the driver clips it); its images go at their own pixels, which the printer scales,
// so the bytes of a page move little with the resolution.
//
// The reference engine takes sheets up to 216 x 356 mm, so A3 is not among the cases.
//
// BM_SpoolingFilterJob sends a job of n representative pages on A4 at 600 dpi through a
// spooling page filter (reverse order, or booklet) before the XL printer, as the host's
// render command chains them; the filter stores every page in its spool file and replays
// them. The peer is the plain job, the same pages straight to the printer: x_plain_job is the
// filtered job's time over the plain one's (the aim is at most 2).
//
// BM_ReadJobFile reads back a job of n representative pages on A4 at 600 dpi that the VQL or XL
// printer wrote, as the host's dump command reads a job file: a window of the file at a time,
// through the tests' job readers, each item handed to a count. The peer reads the same file
// with a plain buffered read (a window's size at a time) and counts its line ends: x_read is
// the reading's time over that read's. It shows a reader that brings its windows in more
// often than it moves on: when every short item of a VQL job brought a whole window in anew,
// the dump of a VQL job read 11 MB a second, where an XL job's read at the speed of the disk.
#include "bench/DriverOutput.h"
#include "bench/PeerTimer.h"
#include "bench/ReferencePrinter.h"
#include "filters/GBookletFilter.h"
#include "filters/GReverseFilter.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GOutputChannel.h"
#include "host/page/RepresentativePage.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/peripherals/GPrinter.h"
#include "model/peripherals/GPrinterJobPeripheral.h"
#include "persist/GDeviceQueryProvider.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/MessageBox.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "tests/output/JobBytes.h"
#include "tests/output/JobControlReader.h"
#include "tests/output/vql/VqlReader.h"
#include "tests/output/xl/stream/XlReader.h"
#include "tests/support/TempDir.h"
#include "winnt40/GDeviceJobBuilder.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/services/GDeviceQueryRegistry.h"
#include "winnt40/services/GPrinterKey.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using bench::kReferenceDrivers;
using bench::ReferenceDriver;

// The settings keys: the paper size, the orientation (portrait 0), the resolutions.
constexpr uint32_t kPaperSizeKey = 260;
constexpr uint32_t kOrientationKey = 265;
constexpr uint32_t kResolutionXKey = 323;
constexpr uint32_t kResolutionYKey = 324;

const char* const kPapers[] = {"A5", "A4"};

// A counting channel that keeps the job's bytes too.
class KeepingChannel : public bench::CountingChannel {
public:
    KeepingChannel(size_t& count, std::string& kept) : CountingChannel(count), kept_(kept) {}

protected:
    WORD Deliver(const BYTE* data, DWORD count, DWORD& written) override {
        kept_.append(reinterpret_cast<const char*>(data), count);
        return CountingChannel::Deliver(data, count, written);
    }

private:
    std::string& kept_;
};

// Answers every request for a job's output channel with a counting channel, or one that keeps
// the bytes in kept when it is set.
class CountingChannelProvider : public GDeviceQueryProvider {
public:
    static constexpr const char* kName = "page bench output";

    CountingChannelProvider() {
        registered_ = GDeviceQueryRegistry::Instance().Register(this, kName) == 0;
    }
    ~CountingChannelProvider() override {
        if (registered_)
            GDeviceQueryRegistry::Instance().Unregister(kName);
    }
    CountingChannelProvider(const CountingChannelProvider&) = delete;
    CountingChannelProvider& operator=(const CountingChannelProvider&) = delete;

    CountingChannelProvider* createSameKind() const override { return nullptr; }
    CountingChannelProvider* duplicate() const override { return nullptr; }
    DWORD CapabilityMask() const override { return 0x1; }
    void* HandleQuery(void*, const char*, DWORD, void*) override {
        if (kept)
            return new KeepingChannel(bytes, *kept);
        return new bench::CountingChannel(bytes);
    }
    bool IsRegistered() const { return registered_; }

    size_t bytes = 0;
    std::string* kept = nullptr;

private:
    bool registered_ = false;
};

// The id of the printer's paper of the name, or 0.
WORD FindPaper(MPersistentObject* object, const char* name) {
    if (!object)
        return 0;
    if (auto* media = dynamic_cast<GMedia*>(object); media && media->GetName() == KvCString(name))
        return media->GetMediaId();
    std::unique_ptr<MChildIterator> children(object->NewChildIterator());
    while (children && children->Advance())
        if (const WORD id = FindPaper(children->Current(), name))
            return id;
    return 0;
}

// Sets the value wherever the key is in the settings; where it is nowhere, adds it to the
// section.
int SetEverywhere(MPersistentObject* object, uint32_t key, SHORT value) {
    int set = 0;
    std::unique_ptr<MChildIterator> children(object->NewChildIterator());
    while (children && children->Advance()) {
        MPersistentObject* child = children->Current();
        if (auto* attribute = dynamic_cast<GValueAttribute*>(child);
            attribute && child->Key() == key) {
            attribute->SetValue(value);
            ++set;
        }
        set += SetEverywhere(child, key, value);
    }
    return set;
}

void SetValue(GState& settings, uint32_t key, SHORT value, uint32_t section) {
    if (SetEverywhere(&settings, key, value) > 0)
        return;
    MPersistentObject* found = settings.FindByKey(section);
    (found ? found : &settings)->AddChild(new GValueAttribute(value, key));
}

// A fresh machine with the module's factory and driver server, the reference printer of the
// driver, and its job command builder set for the paper and resolution. error is empty when
// the builder is ready.
class PageMachine {
public:
    // extra: values set in the job's settings besides the paper, orientation and resolution.
    PageMachine(const ReferenceDriver& reference, const char* paper, int dpi,
                const std::vector<std::pair<uint32_t, SHORT>>& extra = {}) {
        machine::reset();
        machine::setMessageBoxEcho(false);
        if (!GDeviceJobBuilder::OSFactory::Create() || !(server_ = GDriverServer::Create())) {
            error = "the factory or driver server cannot be made";
            return;
        }
        printer_ = bench::AddReferencePrinter(reference, printerName_);
        if (!printer_) {
            error = "the reference printer cannot be added (is its driver data file built?)";
            return;
        }
        const KvWString printerName(printerName_.c_str());

        std::unique_ptr<GState> settings;
        {
            DWORD cookie = 0;
            auto* ui = dynamic_cast<GUIDriver*>(
                server_->Lookup(new GPrinterKey(printer_, printerName, 0), cookie));
            if (ui) {
                MPersistentObject* current = ui->GetCurrentSettings();
                settings.reset(dynamic_cast<GState*>(current));
                if (!settings)
                    delete current;
            }
            server_->Release(cookie);
        }
        if (!settings) {
            error = "the printer has no settings";
            return;
        }
        builder_ = dynamic_cast<GDeviceJobBuilder*>(static_cast<GJobCommandBuilder*>(
            server_->LookupDevice(new GPrinterKey(printer_, printerName, 0), cookie_)));
        if (!builder_) {
            error = "the printer's driver data cannot be read";
            return;
        }
        auto* model = dynamic_cast<GPrinter*>(builder_->GetPrinterPeripheral());
        if (!model || !model->GetOutputDriver()) {
            error = "the printer's model holds no output driver";
            return;
        }
        const WORD paperId = FindPaper(builder_->GetJobPaperSizes(), paper);
        if (!paperId) {
            error = std::string("the printer has no ") + paper + " paper";
            return;
        }
        const uint32_t section = keys::kDocumentSection;
        SetValue(*settings, kPaperSizeKey, SHORT(paperId), section);
        SetValue(*settings, kOrientationKey, 0, section);
        SetValue(*settings, kResolutionXKey, SHORT(dpi), section);
        SetValue(*settings, kResolutionYKey, SHORT(dpi), section);
        for (const auto& [key, value] : extra)
            SetValue(*settings, key, value, section);
        builder_->SetJobSettings(settings.release());
        if (!provider_.IsRegistered())
            error = "the output channel cannot be offered";
    }
    ~PageMachine() {
        if (builder_)
            server_->ReleaseDevice(cookie_);
        if (printer_)
            ClosePrinter(printer_);
        delete GDriverServer::Instance();
        delete GOSFactory::Instance();
        machine::reset();
    }
    PageMachine(const PageMachine&) = delete;
    PageMachine& operator=(const PageMachine&) = delete;

    // Starts a job; its answer.
    WORD Start() {
        builder_->OnAttach();
        builder_->RequestDocument(KvWString(u"bench"), KvWString(printerName_.c_str()));
        return builder_->StartJob();
    }
    WORD Page(const RepresentativePage& page) { return page.Submit(*builder_); }
    // Ends the job; its answer.
    WORD End() {
        const WORD answer = builder_->Submit(builder_->MakeDocumentEnd());
        builder_->OnDetach();
        return answer;
    }
    size_t Bytes() const { return provider_.bytes; }
    // Keeps the bytes of the jobs that follow in into (none: null).
    void Keep(std::string* into) { provider_.kept = into; }
    GDeviceJobBuilder& Builder() { return *builder_; }
    GPrinter& Model() { return *dynamic_cast<GPrinter*>(builder_->GetPrinterPeripheral()); }

    std::string error;

private:
    std::u16string printerName_ = u"Office";
    GDriverServer* server_ = nullptr;
    HANDLE printer_ = nullptr;
    GDeviceJobBuilder* builder_ = nullptr;
    DWORD cookie_ = 0;
    CountingChannelProvider provider_;
};

// The page of each resolution, made once: its faces are rasterised at the resolution.
const RepresentativePage& PageAt(int dpi) {
    static std::map<int, std::unique_ptr<RepresentativePage>> pages;
    auto& page = pages[dpi];
    if (!page)
        page = std::make_unique<RepresentativePage>(dpi);
    return *page;
}

const ReferenceDriver* DriverEndingIn(const char* suffix) {
    for (const ReferenceDriver& driver : kReferenceDrivers) {
        const std::string name = driver.driverName;
        if (name.size() >= strlen(suffix) &&
            name.compare(name.size() - strlen(suffix), strlen(suffix), suffix) == 0)
            return &driver;
    }
    return nullptr;
}

// Arguments: the paper (0 A5, 1 A4), the resolution, and whether later pages are
// timed.
void DriverPage(benchmark::State& state, const char* driverSuffix) {
    const ReferenceDriver* reference = DriverEndingIn(driverSuffix);
    if (!reference) {
        state.SkipWithError("no reference printer of the driver");
        return;
    }
    const char* paper = kPapers[state.range(0)];
    const int dpi = int(state.range(1));
    const bool later = state.range(2) != 0;
    const RepresentativePage& page = PageAt(dpi);
    if (!page.HasText()) {
        state.SkipWithError("the DejaVu faces cannot be had");
        return;
    }
    PageMachine machine(*reference, paper, dpi);
    if (!machine.error.empty()) {
        state.SkipWithError(machine.error.c_str());
        return;
    }
    WORD answer = 0;
    size_t bytes = 0;
    if (!later) {
        for (auto _ : state) {
            const size_t before = machine.Bytes();
            answer = machine.Start();
            if (answer == 0)
                answer = machine.Page(page);
            if (const WORD ended = machine.End(); answer == 0)
                answer = ended;
            bytes = machine.Bytes() - before;
            if (answer != 0)
                break;
        }
    } else {
        answer = machine.Start();
        if (answer == 0)
            answer = machine.Page(page);
        const size_t before = machine.Bytes();
        for (auto _ : state) {
            if (answer == 0)
                answer = machine.Page(page);
            if (answer != 0)
                break;
        }
        // The job's end is outside the clock; what it flushes belongs to the pages.
        if (const WORD ended = machine.End(); answer == 0)
            answer = ended;
        bytes = state.iterations() ? (machine.Bytes() - before) / size_t(state.iterations()) : 0;
    }
    if (answer != 0) {
        state.SkipWithError(("the job ended with error " + std::to_string(answer)).c_str());
        return;
    }
    state.counters["pages_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_per_page"] = double(bytes);
}

void BM_VqlDriverPage(benchmark::State& state) { DriverPage(state, "VQL"); }
void BM_XLDriverPage(benchmark::State& state) { DriverPage(state, "XL"); }

// Paper x resolution x first or later pages. Every case is a few pages of tens of
// milliseconds, so the short pass runs them all.
void PageArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"paper", "dpi", "later"});
    for (int64_t later : {0, 1})
        for (int64_t paper : {0, 1})
            for (int64_t dpi : {300, 600, 1200})
                bench->Args({paper, dpi, later});
}
BENCHMARK(BM_VqlDriverPage)->Apply(PageArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XLDriverPage)->Apply(PageArguments)->Unit(benchmark::kMillisecond);

// One page filter before the printer, as the host's render command chains them.
class FilteredPrinter : public GJobPeripheral {
public:
    FilteredPrinter(GFilter* filter, GPrinter& printer) : filter_(filter), printer_(printer) {}

    GCountedPtr Process(GCommand* command) override {
        GCountedPtr current = filter_->Process(command);
        GCommand* next = AsCommand(current.Get());
        return next ? printer_.Process(next) : current;
    }
    void Reset() override {
        filter_->Reset();
        printer_.Reset();
    }
    BOOL QueryJobMode() override { return filter_->QueryJobMode() && printer_.QueryJobMode(); }
    GScale GetScale(GState* documentState, GState* pageState, uint32_t pageIndex) override {
        GScale scale = printer_.GetScale(documentState, pageState, pageIndex);
        if (filter_->IsEnabled()) {
            LONG mode = 0;
            const GScale own = filter_->GetScale(documentState, pageState, pageIndex, &mode);
            scale.x *= own.x;
            scale.y *= own.y;
        }
        return scale;
    }
    bool OutputDriverIsClassId(KvClassId id) override { return printer_.OutputDriverIsClassId(id); }
    KvClassId OutputDriverClassId() override { return printer_.OutputDriverClassId(); }
    MPersistentObject* GetConfiguration() override { return printer_.GetConfiguration(); }

private:
    std::unique_ptr<GFilter> filter_;
    GPrinterJobPeripheral printer_;
};

struct SpoolingFilter {
    const char* name;
    GFilter* (*make)();
    // The setting that turns the filter on.
    uint32_t key;
    SHORT value;
};
const SpoolingFilter kSpoolingFilters[] = {
    {"reverse", [] { return static_cast<GFilter*>(new GReverseFilter); }, keys::kReversePageOrder,
     1},
    {"booklet", [] { return static_cast<GFilter*>(new GBookletFilter); }, keys::kBooklet, 1},
};

// A job of n pages; its answer.
WORD Job(PageMachine& machine, const RepresentativePage& page, int pages) {
    WORD answer = machine.Start();
    for (int i = 0; i < pages && answer == 0; ++i)
        answer = machine.Page(page);
    const WORD ended = machine.End();
    return answer ? answer : ended;
}

// Arguments: the filter (0 reverse order, 1 booklet) and the pages of the job.
void BM_SpoolingFilterJob(benchmark::State& state) {
    const SpoolingFilter& kind = kSpoolingFilters[state.range(0)];
    const int pages = int(state.range(1));
    const ReferenceDriver* reference = DriverEndingIn("XL");
    if (!reference) {
        state.SkipWithError("no reference printer of the driver");
        return;
    }
    const RepresentativePage& page = PageAt(600);
    PageMachine machine(*reference, "A4", 600, {{kind.key, kind.value}});
    if (!machine.error.empty()) {
        state.SkipWithError(machine.error.c_str());
        return;
    }
    PeerTimer timer(state);
    WORD answer = 0;
    for (auto _ : state) {
        FilteredPrinter chain(kind.make(), machine.Model());
        machine.Builder().SetJobPeripheral(&chain);
        timer.ours([&] { answer = Job(machine, page, pages); });
        machine.Builder().SetJobPeripheral(nullptr);
        if (answer != 0)
            break;
        timer.peer("plain_job", [&] { answer = Job(machine, page, pages); });
        if (answer != 0)
            break;
    }
    if (answer != 0) {
        state.SkipWithError(("the job ended with error " + std::to_string(answer)).c_str());
        return;
    }
    timer.report();
    state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_SpoolingFilterJob)
    ->ArgNames({"filter", "pages"})
    ->ArgsProduct({{0, 1}, {20, 100}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const char* const kReadDrivers[] = {"VQL", "XL"};

// The job of the pages in a file; empty when it is made, else why not.
std::string WriteJob(const ReferenceDriver& reference, int pages, const std::string& file) {
    const RepresentativePage& page = PageAt(600);
    if (!page.HasText())
        return "the DejaVu faces cannot be had";
    PageMachine machine(reference, "A4", 600);
    if (!machine.error.empty())
        return machine.error;
    std::string job;
    machine.Keep(&job);
    const WORD answer = Job(machine, page, pages);
    machine.Keep(nullptr);
    if (answer != 0)
        return "the job ended with error " + std::to_string(answer);
    std::ofstream out(file, std::ios::binary);
    out << job;
    return out.flush() ? "" : "the job cannot be written to " + file;
}

// A read of the job's file that failed.
struct Unread {
    std::string why;
};

// Reads the job in the file of the descriptor as the dump command reads it, each item handed
// to a count: answers the items, or throws Unread.
size_t ReadJobFile(int fd, size_t size, bool vql) {
    const JobBytes bytes(size, [fd](uint64_t at, char* into, size_t count) {
        while (count > 0) {
            const ssize_t got = ::pread(fd, into, count, off_t(at));
            if (got <= 0)
                throw Unread{"the job's file could not be read"};
            into += got;
            count -= size_t(got);
            at += uint64_t(got);
        }
    });
    size_t items = 0;
    jobcontrol::ReaderOptions jobControl;
    jobControl.anySetName = true;
    if (vql) {
        VqlReadOptions reading;
        reading.holdData = false;
        reading.each = [&items](const VqlItem&) { ++items; };
        const VqlJob job = VqlReader::Read(bytes, {}, jobControl, reading);
        if (!job.ok())
            throw Unread{"VQL: " + job.error};
        return items;
    }
    // The XL stream between the job-control header and footer.
    const jobcontrol::Header header =
        jobcontrol::ReadHeader(bytes.view(0, JobBytes::kWindow), jobControl);
    const std::string_view uel = jobcontrol::kUel;
    const size_t footer = bytes.rfind(uel, size - uel.size());
    if (!header.ok() || footer == JobBytes::npos)
        throw Unread{"the job control cannot be read"};
    XlReadOptions reading;
    reading.holdData = false;
    reading.each = [&items](const XlOperator&) { ++items; };
    const XlStreamContents contents =
        ReadXlStream(bytes, header.length, footer, std::move(reading));
    if (!contents.ok)
        throw Unread{"XL: " + contents.error};
    return items;
}

// Arguments: the driver (0 VQL, 1 XL) and the pages of the job.
void BM_ReadJobFile(benchmark::State& state) {
    const bool vql = state.range(0) == 0;
    const ReferenceDriver* reference = DriverEndingIn(kReadDrivers[state.range(0)]);
    if (!reference) {
        state.SkipWithError("no reference printer of the driver");
        return;
    }
    const TempDir folder;
    const std::string file = folder.file("job.bin");
    if (const std::string why = WriteJob(*reference, int(state.range(1)), file); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        state.SkipWithError("the job's file cannot be opened");
        return;
    }
    const auto size = size_t(status.st_size);
    std::vector<char> buffer(JobBytes::kWindow);
    PeerTimer timer(state);
    size_t items = 0;
    size_t lineEnds = 0;
    std::string failed;
    for (auto _ : state) {
        timer.ours([&] {
            try {
                items = ReadJobFile(fd, size, vql);
            } catch (const Unread& unread) {
                failed = unread.why;
            }
        });
        timer.peer("read", [&] {
            FILE* in = std::fopen(file.c_str(), "rb");
            if (!in)
                return;
            for (size_t got = 0; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
                lineEnds += size_t(std::count(buffer.data(), buffer.data() + got, '\n'));
            std::fclose(in);
        });
        if (!failed.empty())
            break;
    }
    ::close(fd);
    if (!failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    benchmark::DoNotOptimize(lineEnds);
    timer.report();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["items"] = double(items);
}
BENCHMARK(BM_ReadJobFile)
    ->ArgNames({"driver", "pages"})
    ->ArgsProduct({{0, 1}, {1, 20}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
