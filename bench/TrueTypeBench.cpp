// The TrueType reader beside FreeType, the reader a user would pick instead, on the same
// fonts: opening a font with its required tables and preload against a face with glyph 0,
// character to glyph against FT_Get_Char_Index, loading every glyph cold and warm against
// unscaled FT_Load_Glyph, and the pool saved and restored with every glyph against writing
// and reading the same bytes with plain file calls. The glyph cache's size is a counter.
#include "bench/PeerTimer.h"
#include "fonts/GGlyphCache.h"
#include "fonts/GTTMappedFontBody.h"
#include "fonts/ttflpool.h"
#include "graphics/GByteBlock.h"
#include "kv/KvBinaryStream.h"
#include "kv/kvstore.h"
#include "tests/support/TempDir.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kFonts[] = {TARN_FONT_DEJAVUSANS_EXTRALIGHT, TARN_FONT_DEJAVUSANS,
                              TARN_FONT_IPAG};

KvWString Wide(const std::string& text) { return KvWString(text.c_str()); }

struct FreeType {
    FreeType() { FT_Init_FreeType(&library); }
    ~FreeType() { FT_Done_FreeType(library); }
    FT_Library library = nullptr;
};

// Open, required tables and preload; FreeType: a face and glyph 0 unscaled.
void BM_TrueTypeOpen(benchmark::State& state) {
    const std::string path = kFonts[state.range(0)];
    FreeType ft;
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            GTTMappedFontBody body(1, Wide(path));
            benchmark::DoNotOptimize(body.HasRequiredTables());
            GGlyphDescription description;
            description.codeKind = 16;
            body.Preload(description);
        });
        timer.peer("freetype", [&] {
            FT_Face face = nullptr;
            if (FT_New_Face(ft.library, path.c_str(), 0, &face) == 0) {
                FT_Load_Glyph(face, 0, FT_LOAD_NO_SCALE);
                FT_Done_Face(face);
            }
        });
    }
    timer.report();
}
BENCHMARK(BM_TrueTypeOpen)->Arg(1)->Arg(2)->UseManualTime();

// Character to glyph for random basic-plane codes with warm caches.
void BM_TrueTypeCharToGlyph(benchmark::State& state) {
    const std::string path = TARN_FONT_DEJAVUSANS;
    const auto count = size_t(state.range(0));
    std::mt19937 random(7);
    std::vector<uint32_t> codes(count);
    for (uint32_t& code : codes)
        code = random() % 0x10000;
    GTTMappedFontBody body(1, Wide(path));
    body.CharToGlyph(FALSE, 0x41, 16);
    FreeType ft;
    FT_Face face = nullptr;
    FT_New_Face(ft.library, path.c_str(), 0, &face);
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            for (uint32_t code : codes)
                benchmark::DoNotOptimize(body.CharToGlyph(FALSE, code, 16));
        });
        timer.peer("freetype", [&] {
            for (uint32_t code : codes)
                benchmark::DoNotOptimize(FT_Get_Char_Index(face, code));
        });
    }
    timer.report();
    FT_Done_Face(face);
}
BENCHMARK(BM_TrueTypeCharToGlyph)->Arg(10000)->Arg(1000000)->UseManualTime();

// Every glyph of a font loaded cold (a new body) or warm (the same body again), against
// FreeType's unscaled, unhinted loads without recursion. The glyph cache's bytes against
// "glyf" plus 1,024 per page made and 64 per glyph.
void BM_TrueTypeLoadGlyphs(benchmark::State& state) {
    const std::string path = kFonts[state.range(0)];
    const bool warm = state.range(1) != 0;
    FreeType ft;
    FT_Face face = nullptr;
    FT_New_Face(ft.library, path.c_str(), 0, &face);
    const auto glyphs = uint32_t(face ? face->num_glyphs : 0);
    auto warmBody = std::make_unique<GTTMappedFontBody>(1, Wide(path));
    auto loadAll = [glyphs](GTTMappedFontBody& body) {
        for (uint32_t g = 0; g < glyphs; ++g) {
            GGlyphDescription description;
            description.glyph = g;
            benchmark::DoNotOptimize(body.LoadGlyph(description));
        }
    };
    loadAll(*warmBody);
    PeerTimer timer(state);
    for (auto _ : state) {
        if (warm) {
            timer.ours([&] { loadAll(*warmBody); });
        } else {
            timer.ours([&] {
                GTTMappedFontBody body(1, Wide(path));
                loadAll(body);
            });
        }
        timer.peer("freetype", [&] {
            for (uint32_t g = 0; g < glyphs; ++g)
                FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_RECURSE);
        });
    }
    timer.report();
    const GGlyphCache* cache = warmBody->GlyphCache();
    if (cache) {
        const double bound = double(warmBody->TableLength(tttable::kGlyf)) +
                             1024.0 * cache->PageCount() + 64.0 * glyphs;
        state.counters["cacheBytes"] = double(cache->HeldBytes());
        state.counters["cacheBound"] = bound;
    }
    state.counters["glyphs"] = glyphs;
    state.SetItemsProcessed(int64_t(state.iterations()) * glyphs);
    FT_Done_Face(face);
}
BENCHMARK(BM_TrueTypeLoadGlyphs)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->UseManualTime();

// The pool with every DejaVu Sans glyph saved to a stream and restored into a fresh pool,
// against writing the same bytes to a file and reading them back with stdio.
void BM_TrueTypePoolSaveRestore(benchmark::State& state) {
    const std::string path = TARN_FONT_DEJAVUSANS;
    TempDir dir;
    const std::string plain = dir.file("plain.bin");
    GTTFontPool::DestroyInstance();
    GTTFontPool* pool = GTTFontPool::MakeInstance();
    auto* body = new GTTMappedFontBody(1, Wide(path));
    WORD count = 0;
    body->GlyphCount(count);
    for (uint32_t g = 0; g < count; ++g) {
        GGlyphDescription description;
        description.glyph = g;
        body->LoadGlyph(description);
    }
    pool->AddBody(body);
    std::string bytes;
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            body->AddUser(5);
            std::ostringstream out;
            {
                KvBinaryOutputStream stream(out);
                pool->SaveToStream(stream, 5);
            }
            bytes = out.str();
            GTTFontPool::DestroyInstance();
            pool = GTTFontPool::MakeInstance();
            std::istringstream in(bytes);
            KvBinaryInputStream stream(in);
            pool->RestoreFromStream(stream, 5);
            body = dynamic_cast<GTTMappedFontBody*>(pool->FindBody(1, 0));
            if (body)
                pool->ReleaseBody(body);
        });
        timer.peer("stdio", [&] {
            FILE* out = std::fopen(plain.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
            std::string back(bytes.size(), '\0');
            FILE* in = std::fopen(plain.c_str(), "rb");
            benchmark::DoNotOptimize(std::fread(back.data(), 1, back.size(), in));
            std::fclose(in);
        });
        if (!body)
            break;
    }
    timer.report();
    state.counters["bytes"] = double(bytes.size());
    GTTFontPool::DestroyInstance();
}
BENCHMARK(BM_TrueTypePoolSaveRestore)->UseManualTime();

} // namespace
