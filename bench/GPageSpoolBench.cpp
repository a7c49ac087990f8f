// Documents through the spooling page filters: n pages of 200 small graphics through the
// copy-page filter (2 copies) and through the reverse-order filter, the replay read by a
// counting sink, beside the peer a programmer would write instead in the same run: the same
// commands written one after the other to one file with the class library's persistence and
// read back (twice for two copies). Counters: x_kvfile (our time over the peer's; the target
// is at most 2), x_pagefiles (our time over the same peer's when it keeps the spool's files:
// one page file and one font file a page; x_kvfile / x_pagefiles is the share of the target
// that the file layout alone takes), heap_per_page (heap in use after the document, per
// page: flat in n), and files_left (0). The threaded benchmark spools a 200-page job on one thread,
// then one job on each of four threads: throughput_ratio is the four threads' throughput over
// one's. The booklet benchmark sends n Letter pages through the booklet filter (spooled, padded,
// ordered and laid out two up) beside the same pages through the copy-page filter at its
// least, two copies: x_copypage is the booklet's time over copy page's (the target is at
// most 1.5).
#include "bench/PeerTimer.h"
#include "filters/GBookletFilter.h"
#include "filters/GCopyPageFilter.h"
#include "filters/GReverseFilter.h"
#include "fonts/ftdtabse.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPointListGraphic.h"
#include "kv/KvBinaryFile.h"
#include "kv/kvstore.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentAssociation.h"
#include "platform/kernel/WinPath.h"
#include "platform/store/Machine.h"
#include "tests/fonts/storage/FontMachine.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kGraphicsPerPage = 200;

// The machine: the printer Office whose temporary directory is a folder of the run's own.
// Each benchmark makes its own and takes it all down again (the factory it made and the
// machine's store), so that the benchmarks after it find the process as they would alone.
struct SpoolMachine {
    TempDir temp;
    std::unique_ptr<TestPrinter> printer;
    GOSFactory* madeFactory = nullptr;

    SpoolMachine() {
        machine::useMemoryStore();
        machine::setMessageBoxEcho(false);
        AddTestPrinter(u"Office");
        if (!GOSFactory::Instance())
            madeFactory = new TestFontFactory(platform::WinPath::fromPosix(temp.path()));
        printer = std::make_unique<TestPrinter>(u"Office");
        const std::u16string directory = platform::WinPath::fromPosix(temp.path());
        std::u16string name = u"TempDirectoryLocation";
        SetPrinterDataW(printer->GetPrinterHandle(), name.data(), REG_SZ,
                        reinterpret_cast<LPBYTE>(const_cast<char16_t*>(directory.c_str())),
                        DWORD((directory.size() + 1) * 2));
    }
    ~SpoolMachine() {
        printer.reset();
        if (madeFactory && GOSFactory::Instance() == madeFactory)
            delete madeFactory;
        machine::reset();
    }
    SpoolMachine(const SpoolMachine&) = delete;
    SpoolMachine& operator=(const SpoolMachine&) = delete;

    size_t FilesLeft() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::recursive_directory_iterator(temp.path()))
            ++n;
        return n;
    }
};

class BenchBuilder : public GJobCommandBuilder {
public:
    explicit BenchBuilder(SpoolMachine& machine)
        : machine_(machine), configuration_(new GConfiguration(keys::kConfiguration)),
          database_(this) {
        auto* list = new MAssociationList;
        list->SetKey(keys::kMediaTypeNames);
        list->PutAssociation(new MPersistentAssociation(
            new GValueAttribute(1, 0), new GSelectionString(KvCString("LOW"), 1), 0));
        configuration_->AddChild(list);
    }
    DWORD GetObjectId() const override { return 0; }
    MPersistentObject* GetJobConfiguration() override { return configuration_.Get(); }
    GPrinterContext* GetPrinterContext() override { return machine_.printer.get(); }
    GFontDatabase* GetFontDatabase() override { return &database_; }
    GFontDatabase& Database() { return database_; }

private:
    SpoolMachine& machine_;
    GCountedPtr configuration_;
    GFontDatabase database_;
};

GCountedPtr Graphic(int i) {
    const auto x = SHORT(i % 4000);
    return GCountedPtr(new GRectangleGraphic({x, 10, SHORT(x + 10), 20}, nullptr, 0));
}

// The commands of one page: start, graphics, end.
std::vector<GCountedPtr> PageCommands() {
    std::vector<GCountedPtr> page;
    page.emplace_back(new GPageStart(new GState(0), 0));
    for (int i = 0; i < kGraphicsPerPage; ++i)
        page.push_back(Graphic(i));
    page.emplace_back(new GPageEnd(new GState(0), 0));
    return page;
}

// Counts the commands of the replay, stored pages read back member by member.
size_t Consume(GCommand* command) {
    if (!command)
        return 0;
    if (!command->AsComposite())
        return 1;
    size_t n = 0;
    const std::unique_ptr<MChildIterator> members(command->NewChildIterator());
    while (members->Advance())
        n += Consume(AsCommand(members->Current()));
    return n;
}

GCountedPtr Send(GFilter& filter, GCommand* command) {
    const GCountedPtr held(command);
    return filter.Process(command);
}

// One document of pages through the filter: the commands the sink counted.
size_t Spool(GFilter& filter, BenchBuilder& builder, GState* settings, int pages) {
    Send(filter,
         new GDocumentStart(KvWString(u"Bench"), KvWString(u"Office"), &builder, settings, 0));
    for (int page = 0; page < pages; ++page) {
        // Fresh commands each page, as a builder makes them.
        for (const GCountedPtr& command : PageCommands())
            Send(filter, static_cast<GCommand*>(command.Get()));
    }
    const GCountedPtr replay = Send(filter, new GDocumentEnd);
    return Consume(static_cast<GCommand*>(replay.Get()));
}

// The peer: the commands of every page saved one after the other on one file, then read
// back reads times.
size_t PeerFile(const std::string& path, int pages, int reads) {
    size_t n = 0;
    {
        KvBinaryFile file(path.c_str(), "w+b");
        for (int page = 0; page < pages; ++page)
            for (const GCountedPtr& command : PageCommands())
                KvSaveObjectToFile(file, command.Get());
        if (!file.flush()) {
            std::remove(path.c_str());
            return 0;
        }
    }
    for (int read = 0; read < reads; ++read) {
        KvBinaryFile file(path.c_str(), "rb");
        for (int i = 0; i < pages * (kGraphicsPerPage + 2); ++i) {
            KvCollectable* object = nullptr;
            if (!KvRestoreObjectFromFile(file, object) || !object)
                break;
            ++n;
            delete object;
        }
    }
    std::remove(path.c_str());
    return n;
}

// The same peer held to the spool's own file layout: each page's commands saved on a file of
// their own beside the page's font file (four bytes: no font), read back reads times in the
// order the filter replays them (reversed or not), then both files removed. What it costs
// beyond PeerFile is the file-system work the layout itself asks for, which no spool under
// that layout can go below.
size_t PeerPageFiles(const TempDir& temp, int pages, int reads, bool reversed) {
    const auto pageFile = [&temp](int page) { return temp.file(std::to_string(page) + ".pg"); };
    const auto fontFile = [&temp](int page) { return temp.file(std::to_string(page) + ".ft"); };
    for (int page = 0; page < pages; ++page) {
        {
            KvBinaryFile file(pageFile(page).c_str(), "w+b");
            for (const GCountedPtr& command : PageCommands())
                KvSaveObjectToFile(file, command.Get());
            if (!file.flush())
                return 0;
        }
        KvBinaryFile fonts(fontFile(page).c_str(), "w+b");
        if (!fonts.writeLong(0) || !fonts.flush())
            return 0;
    }
    size_t n = 0;
    for (int read = 0; read < reads; ++read) {
        for (int i = 0; i < pages; ++i) {
            const int page = reversed ? pages - 1 - i : i;
            KvBinaryFile file(pageFile(page).c_str(), "rb");
            KvBinaryFile fonts(fontFile(page).c_str(), "rb");
            int32_t none = -1;
            if (!fonts.readLong(none) || none != 0)
                return 0;
            for (int j = 0; j < kGraphicsPerPage + 2; ++j) {
                KvCollectable* object = nullptr;
                if (!KvRestoreObjectFromFile(file, object) || !object)
                    break;
                ++n;
                delete object;
            }
        }
    }
    for (int page = 0; page < pages; ++page) {
        std::remove(pageFile(page).c_str());
        std::remove(fontFile(page).c_str());
    }
    return n;
}

GState* CopySettings() {
    auto* state = new GState(0);
    state->AddChild(new GValueAttribute(1, keys::kMediaTypeValue));
    state->AddChild(new GValueAttribute(2, keys::kCopies));
    state->AddChild(new GValueAttribute(1, keys::kDocumentCopies));
    return state;
}

GState* ReverseSettings() {
    auto* state = new GState(0);
    state->AddChild(new GValueAttribute(1, keys::kReversePageOrder));
    return state;
}

template <class Filter>
void Run(benchmark::State& state, GState* (*settings)(), int copies, bool reversed) {
    const int pages = int(state.range(0));
    SpoolMachine machine;
    PeerTimer timer(state);
    int64_t heapAfter = 0;
    size_t filesLeft = 0;
    for (auto _ : state) {
        const int64_t heapBefore = heapBytes();
        timer.ours([&] {
            BenchBuilder builder(machine);
            Filter filter;
            const size_t n = Spool(filter, builder, settings(), pages);
            if (n != size_t(pages) * size_t(copies) * (kGraphicsPerPage + 3) + 2)
                state.SkipWithError("the replay lost commands");
            heapAfter = heapBytes() - heapBefore;
            builder.Database().ReleaseAll();
        });
        filesLeft += machine.FilesLeft();
        timer.peer("kvfile", [&] { PeerFile(machine.temp.file("peer.bin"), pages, copies); });
        timer.peer("pagefiles", [&] {
            if (PeerPageFiles(machine.temp, pages, copies, reversed) !=
                size_t(pages) * size_t(copies) * (kGraphicsPerPage + 2))
                state.SkipWithError("the page files lost commands");
        });
    }
    timer.report();
    state.counters["heap_per_page"] = double(heapAfter) / pages;
    state.counters["files_left"] = double(filesLeft);
    state.SetItemsProcessed(state.iterations() * pages);
}

} // namespace

static void BM_CopyPageSpool(benchmark::State& state) {
    Run<GCopyPageFilter>(state, &CopySettings, 2, false);
}
BENCHMARK(BM_CopyPageSpool)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

static void BM_ReverseSpool(benchmark::State& state) {
    Run<GReverseFilter>(state, &ReverseSettings, 1, true);
}
BENCHMARK(BM_ReverseSpool)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

static void BM_CopyPageSpoolThreads(benchmark::State& state) {
    constexpr int kPages = 200;
    SpoolMachine machine;
    const auto job = [&machine] {
        BenchBuilder builder(machine);
        GCopyPageFilter filter;
        Spool(filter, builder, CopySettings(), kPages);
        builder.Database().ReleaseAll();
    };
    double one = 0, four = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        job();
        one = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back(job);
        for (auto& thread : threads)
            thread.join();
        four = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(four);
    }
    state.counters["throughput_ratio"] = four > 0 ? 4 * one / four : 0;
}
BENCHMARK(BM_CopyPageSpoolThreads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

namespace {

GMedia* LetterMedia() {
    return new GMedia("", {5100, 6600}, {4900, 6400}, {100, 100}, 0, 2, 600, 600, 259, 0, "", "");
}

// A booklet document of Letter pages, bound on the left.
size_t Booklet(BenchBuilder& builder, int pages) {
    GBookletFilter filter;
    auto* settings = new GState(0);
    settings->AddChild(new GValueAttribute(1, keys::kBooklet));
    settings->AddChild(LetterMedia());
    settings->AddChild(new GValueAttribute(0, 265));
    Send(filter,
         new GDocumentStart(KvWString(u"Bench"), KvWString(u"Office"), &builder, settings, 0));
    for (int page = 0; page < pages; ++page) {
        std::vector<GCountedPtr> commands = PageCommands();
        auto* state = new GState(0);
        state->AddChild(LetterMedia());
        commands.front() = GCountedPtr(new GPageStart(state, 0));
        for (const GCountedPtr& command : commands)
            Send(filter, static_cast<GCommand*>(command.Get()));
    }
    const GCountedPtr replay = Send(filter, new GDocumentEnd);
    return Consume(static_cast<GCommand*>(replay.Get()));
}

} // namespace

static void BM_BookletSpool(benchmark::State& state) {
    const int pages = int(state.range(0));
    SpoolMachine machine;
    PeerTimer timer(state);
    int64_t heapAfter = 0;
    size_t filesLeft = 0;
    for (auto _ : state) {
        const int64_t heapBefore = heapBytes();
        timer.ours([&] {
            BenchBuilder builder(machine);
            // Every drawing of every page, whatever the layout added around them.
            if (Booklet(builder, pages) < size_t(pages) * kGraphicsPerPage)
                state.SkipWithError("the booklet lost commands");
            heapAfter = heapBytes() - heapBefore;
            builder.Database().ReleaseAll();
        });
        filesLeft += machine.FilesLeft();
        timer.peer("copypage", [&] {
            BenchBuilder builder(machine);
            GCopyPageFilter filter;
            Spool(filter, builder, CopySettings(), pages);
            builder.Database().ReleaseAll();
        });
    }
    timer.report();
    state.counters["heap_per_page"] = double(heapAfter) / pages;
    state.counters["files_left"] = double(filesLeft);
    state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_BookletSpool)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
