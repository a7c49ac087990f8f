// PostScript font download. A page of text (40 lines of 80 characters of DejaVu Sans at 10
// points, 600 dots) through the PostScript driver in each download kind (Type 3 bitmaps,
// Type 1 converted outlines, Type 42 TrueType data), a one-page job (the first page, which
// carries the fonts) and a ten-page job (later pages reuse them); beside it the library a
// user would pick instead to write PostScript text, cairo's PostScript surface, draws the same
// lines with the same face, on A5, A4 and A3 at 300, 600 and 1,200 dots. x_cairo is the ratio of
// the medians (below 1: the driver is faster); pages_per_second and bytes_per_page are the
// driver's.
//
// Alone: the eexec encryption (aim 500 MB/s), the Type 1 conversion and encryption of 5,000
// glyphs, a whole-face Type 42 download of a large face (IPA Gothic; aim 1 GB/s of hex
// output), and 10,000 Type 3 glyphs of 48 dots.
#include "bench/DriverOutput.h"
#include "bench/PeerTimer.h"
#include "fonts/GDownloadFace.h"
#include "fonts/GTTMappedFontBody.h"
#include "fonts/ttftfile.h"
#include "graphics/GByteBlock.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "output/postscript/GPSFontEncoding.h"
#include "output/postscript/GPostScript.h"
#include "tests/fonts/TextFontTestSupport.h"

#include <benchmark/benchmark.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kSans[] = TARN_FONT_DEJAVUSANS;
constexpr char kGothic[] = TARN_FONT_IPAG;
constexpr int kDpi = 600;
// 10 points at 600 dpi is 10 x 600 / 72 = 83.3 dots, truncated to 83; FontOf scales it to the
// other resolutions.
constexpr SHORT kSize = 83; // 10 points
constexpr int kLines = 40;
constexpr int kColumns = 80;

using bench::CountingChannel;

// A test font that also answers TrueTypeFile with a parsed file, so the driver can reach real
// TrueType data. Copies made by the copy constructor share file_, which FileOf's cache owns.
class BenchFont : public TestTextFont {
public:
    BenchFont(GTextFontBody* body, GTTFontFile* file)
        : TestTextFont(body, nullptr, 2), file_(file) {}
    BenchFont(const BenchFont&) = default;
    GTTFontFile* TrueTypeFile() const override { return file_; }

private:
    GTTFontFile* file_;
};

using bench::Send;

// Builds the 80 characters of line n from the printable ASCII range 33 to 126. For example, n = 1
// and i = 1 give 33 + 20 = 53, the digit 5. The same n always yields the same line, so every page
// repeats the same text.
std::u16string Line(int n) {
    std::u16string line;
    for (int i = 0; i < kColumns; ++i)
        line += char16_t(33 + (n * 7 + i * 13) % 94);
    return line;
}

// A print job on the PostScript driver whose output goes into a byte-counting channel. The channel
// is declared before the driver, so it is destroyed after the driver.
struct Job {
    CountingChannel channel;
    GPostScript driver{101};

    // Opens the channel, then sends the document start that names it. The settings tree carries
    // the resolution twice and, when outlineSetting is not negative, one more value.
    // BM_PSTextPages passes 0 for Type 42 and 1 for the other kinds.
    explicit Job(SHORT outlineSetting, int paper = 1, int dpi = kDpi) : paper_(paper), dpi_(dpi) {
        channel.Open(KvWString("Bench"));
        auto* settings = new GState(246);
        auto* resolution = new GState(249);
        resolution->AddChild(new GValueAttribute(SHORT(dpi), 323));
        resolution->AddChild(new GValueAttribute(SHORT(dpi), 324));
        settings->AddChild(resolution);
        if (outlineSetting >= 0)
            settings->AddChild(new GValueAttribute(outlineSetting, 570));
        auto* start =
            new GDocumentStart(KvWString("Bench"), KvWString("LPT1:"), nullptr, settings, 0);
        start->SetOutputChannel(&channel);
        Send(driver, start);
    }
    // A5, A4 or A3 at the job's resolution; the lines keep their size in points.
    void Page(BenchFont& font) {
        // Paper sizes in millimetres, indexed by paper_: 0 is A5, 1 is A4 and 2 is A3, matching
        // the name chosen below.
        static constexpr int kMillimetres[3][2] = {{148, 210}, {210, 297}, {297, 420}};
        // Converts millimetres to dots, truncated. A4's 210 mm at 600 dpi gives 210 x 6000 / 254 =
        // 4960. The largest case, 420 mm at 1,200 dpi, gives 19,842, which still fits a SHORT.
        const auto dots = [&](int mm) { return SHORT(mm * dpi_ * 10 / 254); };
        const SHORT w = dots(kMillimetres[paper_][0]), h = dots(kMillimetres[paper_][1]);
        // Scales a coordinate given at 600 dpi to the job's resolution: d(200) is 100 at 300 dpi
        // and 400 at 1,200 dpi.
        const auto d = [&](int at600) { return SHORT(at600 * dpi_ / kDpi); };
        auto* state = new GState(256);
        // The second size is the page less d(200) and the third pair is d(100), both scaled with
        // the resolution like the text.
        state->AddChild(new GMedia(paper_ == 0   ? "A5"
                                   : paper_ == 1 ? "A4"
                                                 : "A3",
                                   {w, h}, {SHORT(w - d(200)), SHORT(h - d(200))}, {d(100), d(100)},
                                   0, 9, WORD(dpi_), WORD(dpi_), 259, 0, "", ""));
        Send(driver, new GPageStart(state, 0));
        for (int n = 0; n < kLines; ++n) {
            const std::u16string chars = Line(n);
            std::vector<GShortPoint> at;
            for (int i = 0; i < kColumns; ++i)
                at.push_back({d(300 + 50 * i), d(400 + 150 * n)});
            // Each graphic gets a new heap copy of the font; the visit's result is ignored.
            GTextStringGraphic graphic(new BenchFont(font),
                                       reinterpret_cast<const WCHAR*>(chars.data()), 0, 16,
                                       at.data(), ULONG(chars.size()), nullptr);
            (void)driver.VisitTextStringGraphic(&graphic);
        }
        Send(driver, new GPageEnd(nullptr, 0));
    }
    // Sends the document end; BM_PSTextPages reads the channel's count only after this call.
    void End() {
        Send(driver, new GDocumentEnd(KvWString("Bench"), KvWString("LPT1:"), nullptr, 0));
    }

private:
    int paper_;
    int dpi_;
};

// Parses each font file once and keeps it for the rest of the run, finding it by a linear search
// on the path. The unique_ptr keeps each file at a fixed address while the vector grows, so
// references handed out earlier stay valid. The number given to the body is the file's position,
// counted from 1.
GTTFontFile& FileOf(const char* path) {
    static std::vector<std::pair<std::string, std::unique_ptr<GTTFontFile>>> files;
    for (auto& [name, file] : files)
        if (name == path)
            return *file;
    files.emplace_back(path, std::make_unique<GTTFontFile>(
                                 nullptr, new GTTMappedFontBody(DWORD(files.size() + 1),
                                                                KvWString(KvCString(path)))));
    return *files.back().second;
}

// Makes a test font on the given face with a height of kSize scaled to the resolution: 41 dots at
// 300 dpi, 83 at 600 and 166 at 1,200. The technology value goes into the angle block; the
// benchmarks pass 1 for Type 3 and 2 otherwise.
std::unique_ptr<BenchFont> FontOf(LONG technology, const char* path = kSans, int dpi = kDpi) {
    GTextMetrics metrics = AsciiMetrics();
    metrics.height = SHORT(kSize * dpi / kDpi);
    metrics.long4 = 16;
    GTextAngleBlock angles;
    angles.value2 = technology;
    auto font = std::make_unique<BenchFont>(
        new TestTextFontBody(metrics, "Sans", new TestWidthSource, angles), &FileOf(path));
    // A 48 x 48 block: what a glyph of 48 dots costs.
    font->glyphCell = {0, 48, 48, 48};
    font->glyphBits.assign(48 * 8, 0x5A);
    return font;
}

// Draws the same 40 lines with cairo into a PostScript stream on a 595 x 842 point page and
// returns the number of bytes cairo handed to the callback. The scale of 72 / 600 makes one unit
// one 600-dpi dot, so the positions and the 83-unit size match the driver's text at 600 dpi.
size_t CairoJob(int pages) {
    size_t bytes = 0;
    cairo_surface_t* surface = cairo_ps_surface_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
            benchmark::DoNotOptimize(data);
            *static_cast<size_t*>(closure) += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes, 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 72.0 / kDpi, 72.0 / kDpi);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kSize);
    for (int p = 0; p < pages; ++p) {
        for (int n = 0; n < kLines; ++n) {
            const std::u16string line = Line(n);
            // The lines are ASCII, so copying each char16_t into a char gives the UTF-8 text that
            // cairo_show_text expects.
            const std::string text(line.begin(), line.end());
            cairo_move_to(cr, 300, 400 + 150 * n);
            cairo_show_text(cr, text.c_str());
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing the surface pushes the remaining output through the callback, so bytes is complete
    // only after this call.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

// Kinds: 0 Type 3, 1 Type 1, 2 Type 42; pages 1 or 10; paper A5, A4, A3; 300, 600 or 1,200
// dots.
void BM_PSTextPages(benchmark::State& state) {
    // 54 runs in all: three kinds, two page counts, three papers and three resolutions.
    const int kind = int(state.range(0));
    const int pages = int(state.range(1));
    const int paper = int(state.range(2));
    const int dpi = int(state.range(3));
    PeerTimer timer(state);
    size_t bytes = 0;
    for (auto _ : state) {
        timer.ours([&] {
            // Kind 0 uses font technology 1 with setting 1, kind 1 uses technology 2 with setting
            // 1, and kind 2 uses technology 2 with setting 0. Because the font and the job are
            // built inside the timed part, their setup counts in the driver's time.
            auto font = FontOf(kind == 0 ? 1 : 2, kSans, dpi);
            Job job(kind == 2 ? 0 : 1, paper, dpi);
            for (int p = 0; p < pages; ++p)
                job.Page(*font);
            job.End();
            // Only the last iteration's count is kept.
            bytes = job.channel.bytes;
        });
        timer.peer("cairo", [&] { benchmark::DoNotOptimize(CairoJob(pages)); });
    }
    timer.report();
    // A rate counter: pages times iterations, divided by the measured time.
    state.counters["pages_per_second"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    // Dividing by pages spreads the fonts sent with the first page over all ten pages of the
    // longer job.
    state.counters["bytes_per_page"] = double(bytes) / pages;
}
BENCHMARK(BM_PSTextPages)
    ->ArgsProduct({{0, 1, 2}, {1, 10}, {0, 1, 2}, {300, 600, 1200}})
    ->ArgNames({"kind", "pages", "paper", "dpi"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Type1Encrypt(benchmark::State& state) {
    // 1 MiB whose bytes are i x 31 mod 256; the same input is used in every iteration.
    std::vector<uint8_t> plain(1 << 20);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 31);
    std::string out;
    for (auto _ : state) {
        out.clear();
        Type1Encrypt(Type1Cipher::kEexecKey, plain.data(), plain.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}
BENCHMARK(BM_Type1Encrypt);

// Supplies glyph data to TrueTypeGlyphOutline. Each block is kept in the vector passed as datum,
// so the returned pointer stays valid until the caller drops that vector. A glyph without data
// gives a null pointer and a length of zero.
std::pair<const uint8_t*, size_t> GlyphBytes(void* datum, uint16_t glyph) {
    auto& held = *static_cast<std::vector<std::unique_ptr<GByteBlock>>*>(datum);
    std::unique_ptr<GByteBlock> data(FileOf(kSans).GlyphData(glyph, 0));
    if (!data || !data->GetData())
        return {nullptr, 0};
    held.push_back(std::move(data));
    return {held.back()->GetData(), held.back()->GetLength()};
}

void BM_Type1Glyphs5000(benchmark::State& state) {
    WORD glyphs = 0;
    FileOf(kSans).GlyphCount(glyphs);
    for (auto _ : state) {
        size_t bytes = 0;
        for (int i = 0; i < 5000; ++i) {
            std::vector<std::unique_ptr<GByteBlock>> held;
            std::vector<uint8_t> outline;
            int16_t xMin = 0;
            // Cycles through glyphs 1 to glyphs - 1, skipping glyph 0. With 3,000 glyphs, i = 2998
            // gives 2999 and i = 2999 gives 1 again. The max keeps the divisor at least 1 when the
            // face reports one glyph or none, which makes every glyph 1.
            const auto glyph = uint16_t(1 + i % std::max(1, glyphs - 1));
            std::string entry;
            // A glyph adds to bytes only when its outline is found and not empty and its
            // charstring is built.
            if (TrueTypeGlyphOutline(GlyphBytes, &held, glyph, outline, xMin) && !outline.empty() &&
                BuildType1CharString(outline.data(), outline.size(), xMin, 0, 1000, uint8_t(glyph),
                                     entry))
                bytes += entry.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["glyphs_per_second"] =
        benchmark::Counter(5000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Type1Glyphs5000)->Unit(benchmark::kMillisecond);

// Downloads the whole IPA Gothic face with font technology 2 and setting 0 onto one A4 page at 600
// dpi. The writer is flushed so the channel's count includes all output of the download. The job
// is never ended, so only the page start and the face are measured.
void BM_Type42WholeFace(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        auto font = FontOf(2, kGothic);
        Job job(0);
        auto* page = new GState(256);
        page->AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, kDpi, kDpi,
                                  259, 0, "", ""));
        Send(job.driver, new GPageStart(page, 0));
        GDownloadFace face(new BenchFont(*font), 0);
        (void)job.driver.VisitDownloadFace(&face);
        job.driver.GetWriter().Flush();
        bytes = job.channel.bytes;
    }
    // Bytes of output per second, based on the last iteration's size.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["bytes_per_face"] = double(bytes);
}
BENCHMARK(BM_Type42WholeFace)->Unit(benchmark::kMillisecond);

void BM_Type3Glyphs10000(benchmark::State& state) {
    for (auto _ : state) {
        auto font = FontOf(1);
        Job job(1);
        auto* page = new GState(256);
        page->AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, kDpi, kDpi,
                                  259, 0, "", ""));
        Send(job.driver, new GPageStart(page, 0));
        // 10,000 distinct characters in texts of 100.
        for (int t = 0; t < 100; ++t) {
            std::u16string chars;
            for (int i = 0; i < 100; ++i)
                chars += char16_t(0x4E00 + t * 100 + i);
            std::vector<GShortPoint> at(chars.size(), GShortPoint{300, 400});
            GTextStringGraphic graphic(new BenchFont(*font),
                                       reinterpret_cast<const WCHAR*>(chars.data()), 0, 16,
                                       at.data(), ULONG(chars.size()), nullptr);
            (void)job.driver.VisitTextStringGraphic(&graphic);
        }
        // Flushes so that everything the driver wrote reaches the channel inside the timed loop.
        job.driver.GetWriter().Flush();
        benchmark::DoNotOptimize(job.channel.bytes);
    }
    state.counters["glyphs_per_second"] =
        benchmark::Counter(10000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Type3Glyphs10000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A record owner without a printer.
class Owner final : public GPSDownloadedFontOwner {
public:
    virtual ~Owner() = default;
    // Every hook does nothing and reports 0, so the list's bookkeeping runs without any device.
    DWORD ReserveDeviceMemory(DWORD) override { return 0; }
    DWORD ReleaseDeviceMemory(DWORD) override { return 0; }
    void DeleteFontByName(const KvCString&) override {}
    void DeleteFontFamily(LONG, LONG) override {}
};

// FindMatching over 1,000 records of other faces and one of the face looked for, last; and
// IsCharSent and the defined-font table, whose look-ups do not grow with what they hold.
void BM_PSFindMatching1000(benchmark::State& state) {
    Owner owner;
    GPSDownloadedFontList list;
    GPSFontQuery query;
    query.technology = 2;
    // Builds 1,001 records: Face0 to Face999 and, added last, Wanted, whose key the query copies.
    // Every record is of the Type 1 kind.
    for (int i = 0; i <= 1000; ++i) {
        GDownloadedFontKey key;
        key.faceName = KvCString(i == 1000 ? "Wanted" : ("Face" + std::to_string(i)).c_str());
        auto ref = std::make_unique<GPSDownloadedFontRef>(&owner);
        ref->SetKind(GPSDownloadedFont::kType1);
        if (i == 1000)
            query.key = key;
        list.Add(key, std::move(ref));
    }
    for (auto _ : state) {
        auto found = list.FindMatching(query);
        benchmark::DoNotOptimize(found.get());
    }
}
BENCHMARK(BM_PSFindMatching1000);

// Marks range(0) characters as sent. Since 7 and 65,536 share no factor, c x 7 mod 65,536 never
// repeats, so 60,000 marks are 60,000 distinct codes.
void BM_PSIsCharSent(benchmark::State& state) {
    Owner owner;
    GPSDownloadedFontRef ref(&owner);
    for (int64_t c = 0; c < state.range(0); ++c)
        ref.MarkCharSent(uint32_t(c * 7 % 65536));
    GPostScript driver(101);
    driver.AllocDefinedFontTable();
    // Marks 171 sub-fonts, with ids 0, 3 and so on up to 510, each paired with its id mod 256.
    for (LONG id = 0; id < 512; id += 3)
        driver.MarkSubFontDefined(id, id % 256);
    uint32_t code = 0;
    for (auto _ : state) {
        // Adding the odd number 40,503 modulo 65,536 visits every code before any repeats, so the
        // look-ups mix marked and unmarked characters and sub-fonts.
        code = (code + 40503) & 0xFFFF;
        benchmark::DoNotOptimize(ref.IsCharSent(code));
        benchmark::DoNotOptimize(driver.IsSubFontDefined(LONG(code % 512), LONG(code % 256)));
    }
}
BENCHMARK(BM_PSIsCharSent)->Arg(10)->Arg(1000)->Arg(60000);

} // namespace
