// The device font lists on the roads that use them: a printer's font lists restored with its
// model (every driver object that loads a printer), the text of a font code looked up while
// a page chooses its fonts, and a form's tray looked up in the form-to-tray database by the
// forms page.
#include "kv/KvBinaryStream.h"
#include "kv/kvstore.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GStringAttribute.h"
#include "persist/GPersistableLong.h"
#include "persist/MPersistentAssociation.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

#include <memory>
#include <sstream>
#include <string>

namespace {

// n descriptions of eight symbol sets each, and a short-key list of 32 texts.
GDeviceFontList* fontList(uint32_t key, int n) {
    auto* list = new GDeviceFontList(key);
    GFontCodeList codes;
    for (LONG code = 0; code < 8; ++code)
        if (!codes.Append(277 + code * 32))
            std::abort(); // no list to measure
    for (int i = 0; i < n; ++i) {
        const std::string name = "Font " + std::to_string(i);
        list->AddEntry(GDeviceFontDescription(name.c_str(), "\x1B(s#HEIGHTV", 277, codes, 400, 0, 0,
                                              1, 1, 0, WORD(i % 32), 1));
    }
    auto* texts = new MAssociationList;
    for (ULONG code = 0; code < 32; ++code) {
        const std::string text = "\x1B(" + std::to_string(code) + "U";
        texts->PutAssociation(new MPersistentAssociation(new GPersistableULong(code),
                                                         new GStringAttribute(text.c_str(), 0), 0));
    }
    list->SetShortKeyList(texts);
    return list;
}

// Ten storage locations of 40 fonts each, restored from the plain binary stream.
void BM_FontListsRestore(benchmark::State& state) {
    GDeviceFontListComposite fonts;
    for (uint32_t location = 0; location < 10; ++location)
        fonts.AddFontList(fontList(0x1A0 + location, 40));
    std::stringstream saved;
    {
        KvBinaryOutputStream out(saved);
        KvSaveObjectToStream(out, &fonts);
    }
    const std::string bytes = saved.str();
    for (auto _ : state) {
        std::istringstream source(bytes);
        KvBinaryInputStream in(source);
        KvCollectable* restored = nullptr;
        if (!KvRestoreObjectFromStream(in, restored))
            state.SkipWithError("restore failed");
        delete restored;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_FontListsRestore);

// The last of 32 short keys, and one the list lacks.
void BM_FontListLookupShortKey(benchmark::State& state) {
    const std::unique_ptr<GDeviceFontList> list(fontList(0x1A0, 1));
    const WORD code = WORD(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(list->LookupShortKey(code));
}
BENCHMARK(BM_FontListLookupShortKey)->Arg(31)->Arg(99);

// The last form of a database holding 64.
void BM_FormToTrayLookup(benchmark::State& state) {
    GFormToTrayDatabase database(510);
    for (WORD form = 1; form <= 64; ++form)
        database.SetAssociation(form, WORD(form % 6), 11001);
    for (auto _ : state)
        benchmark::DoNotOptimize(database.GetTrayForForm(64));
}
BENCHMARK(BM_FormToTrayLookup);

} // namespace
