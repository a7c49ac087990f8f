// A printer's font data file (".tnd") on the roads that use it: read into a device font list
// whenever a printer object loads its fonts, and written anew by the font DIMM editor. Each
// is timed beside what a user would write instead: the file read with one read and its
// offsets walked in a plain loop into plain records, and the same bytes written once (and
// synced, as the editor syncs). Sizes from 1,000 to 100,000 fonts; "per_font" (seconds of
// our own time per font) shows that both stay linear in the font count.
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/GDeviceFontFile.h"
#include "fonts/storage/GFontDimmFile.h"
#include "model/GDeviceFontList.h"
#include "platform/kernel/WinPath.h"
#include "platform/store/Machine.h"

#include "bench/PeerTimer.h"
#include "tests/fonts/storage/FontFileBuilders.h"
#include "tests/fonts/storage/FontMachine.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A machine with the printer Office whose DIMM location 6 names a file of n fonts.
class FontBenchMachine {
public:
    explicit FontBenchMachine(int n) {
        machine::reset();
        machine::setMessageBoxEcho(false);
        AddTestPrinter(u"Office");
        new TestFontFactory(platform::WinPath::fromPosix(dir_.path()));
        printer_ = std::make_unique<TestPrinter>(u"Office");
        TndFile file;
        for (int i = 0; i < n; ++i) {
            TndFont font;
            font.name = "Font " + std::to_string(i);
            font.selection = "\x1B(s1p#HEIGHTv0s0b" + std::to_string(4000 + i) + "T";
            font.codes = {101, 5, 52};
            file.fonts.push_back(font);
        }
        bytes_ = file.Build();
        FILE* out = std::fopen(Path().c_str(), "wb");
        std::fwrite(bytes_.data(), 1, bytes_.size(), out);
        std::fclose(out);
        SetFontLocationPath(*printer_, 6, Kv(platform::WinPath::fromPosix(Path())));
        SetMassStorageDeviceState(*printer_, 6, kMassStorageInUse);
    }
    ~FontBenchMachine() {
        printer_.reset();
        delete GOSFactory::Instance();
        machine::reset();
    }

    std::string Path() const { return dir_.file("fonts.tnd"); }
    const Bytes& FileBytes() const { return bytes_; }
    GPrinterContext& Printer() { return *printer_; }

private:
    TempDir dir_;
    std::unique_ptr<TestPrinter> printer_;
    Bytes bytes_;
};

// Seconds per font of the benchmark's own time.
benchmark::Counter PerFont(int n) {
    return benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                             benchmark::Counter::kInvert);
}

// What a plain reader makes of a font record.
struct PlainFont {
    std::string name, selection;
    std::vector<uint16_t> codes;
    uint16_t weight, italic, height;
    uint8_t attribute, kind;
};

// The peer of the reader: one read, then the offsets walked, every field checked against
// the file as the reader checks it.
size_t PlainRead(const std::string& path, std::vector<PlainFont>& fonts) {
    fonts.clear();
    const int fd = ::open(path.c_str(), O_RDONLY);
    Bytes b(size_t(::lseek(fd, 0, SEEK_END)));
    ::pread(fd, b.data(), b.size(), 0);
    ::close(fd);
    if (b.size() < 36)
        return 0;
    const uint32_t count = Get32(b, 28), directory = Get32(b, 4);
    if (32 + 4 * uint64_t(count) > directory || directory > b.size())
        return 0;
    auto inside = [&](uint64_t at, uint64_t n) { return at <= b.size() && n <= b.size() - at; };
    auto text = [&](uint64_t at, uint32_t n) {
        size_t length = 0;
        while (length < n && b[at + length])
            ++length;
        return std::string(reinterpret_cast<const char*>(&b[at]), length);
    };
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Get32(b, 32 + 4 * size_t(i));
        if (!inside(at, 28) || (b[at + 21] & 0x80))
            continue;
        const uint32_t codes = Get16(b, at + 24);
        const uint64_t name = uint64_t(at) + Get32(b, at + 6),
                       selection = uint64_t(at) + Get32(b, at + 12);
        if (!codes || !inside(at, 26 + 2 * uint64_t(codes)) || !inside(name, Get16(b, at + 4)) ||
            !inside(selection, Get16(b, at + 10)))
            continue;
        PlainFont font{text(name, Get16(b, at + 4)),
                       text(selection, Get16(b, at + 10)),
                       {},
                       uint16_t(Get16(b, at + 16)),
                       uint16_t(Get16(b, at + 18)),
                       uint16_t(Get16(b, at + 22)),
                       b[at + 20],
                       b[at + 21]};
        for (uint32_t c = 0; c < codes; ++c)
            font.codes.push_back(uint16_t(Get16(b, at + 26 + 2 * c)));
        fonts.push_back(std::move(font));
    }
    return fonts.size();
}

void BM_FontDataFileRead(benchmark::State& state) {
    const int n = int(state.range(0));
    FontBenchMachine bench(n);
    PeerTimer timer(state);
    std::vector<PlainFont> plain;
    for (auto _ : state) {
        timer.ours([&] {
            GDeviceFontFile file(bench.Printer(), 6);
            DWORD key = 0;
            file.Open(key);
            std::unique_ptr<GDeviceFontList> list(file.ReadFontList());
            if (!list || list->GetEntryCount() != uint32_t(n))
                state.SkipWithError("the list is not whole");
        });
        timer.peer("plain_loop", [&] {
            if (PlainRead(bench.Path(), plain) != size_t(n))
                state.SkipWithError("the plain read is not whole");
        });
    }
    timer.report();
    state.counters["per_font"] = PerFont(n);
}
BENCHMARK(BM_FontDataFileRead)->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime();

void BM_FontDataFileWrite(benchmark::State& state) {
    const int n = int(state.range(0));
    FontBenchMachine bench(n);
    GFontDimmFile dimm(6, bench.Printer());
    DWORD key = 0;
    dimm.ReadData(key);
    if (dimm.Entries().size() != size_t(n))
        state.SkipWithError("the file's fonts were not loaded");
    const std::string peerPath = bench.Path() + ".peer";
    PeerTimer timer(state);
    for (auto _ : state) {
        dimm.SetTitle(u"Bench");
        timer.ours([&] {
            if (!dimm.Commit())
                state.SkipWithError("the write failed");
        });
        const Bytes& bytes = bench.FileBytes();
        timer.peer("write_once", [&] {
            const int fd = ::open(peerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
                ::fsync(fd) != 0)
                state.SkipWithError("the plain write failed");
            ::close(fd);
        });
    }
    timer.report();
    state.counters["per_font"] = PerFont(n);
}
BENCHMARK(BM_FontDataFileWrite)->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime();

} // namespace
