// A TrueType pool's save file and stored caches of any bytes: the restore ends in a failed
// read or in bodies and caches that answer, never in a crash, a leak or a count read from the
// input that makes the reader ask for memory the input cannot fill.
#include "fonts/GGlyphCache.h"
#include "fonts/GTTTableCache.h"
#include "fonts/ttflpool.h"
#include "fonts/ttftfile.h"
#include "fuzz/RestoreFields.h"
#include "graphics/GByteBlock.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvFactory.h"
#include "kv/kvstore.h"
#include "tests/fonts/CodePageConverter.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ConverterFactory* factory = new ConverterFactory;
    (void)factory;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    GTTFontPool* pool = GTTFontPool::MakeInstance();
    {
        std::istringstream in(bytes);
        KvBinaryInputStream stream(in);
        pool->RestoreFromStream(stream, 1);
        for (DWORD id = 0; id < 4; ++id) {
            if (GTTFontFileBody* body = pool->FindBody(id, 0)) {
                body->CharToGlyph(FALSE, 0x41, 16);
                std::unique_ptr<GByteBlock> glyph(body->GlyphData(0, TRUE));
                pool->ReleaseBody(body);
            }
        }
        pool->PurgeJob(1);
        pool->Reset();
    }
    // The caches alone, as data; their errors fail the read.
    fuzzfields::ignoreErrorsOnce();
    KvRestoreClassFilter classes(KvIsDataClass);
    std::istringstream in(bytes);
    KvBinaryInputStream stream(in);
    KvCollectable* read = nullptr;
    // Input cut short still hands over what was made before, which is looked at all the same.
    (void)KvRestoreObjectFromStream(stream, read);
    std::unique_ptr<KvCollectable> owned(read);
    if (auto* tables = dynamic_cast<GTTTableCache*>(read)) {
        for (uint32_t t = 0; t < GTTTableCache::kSlots; ++t)
            std::unique_ptr<GByteBlock>(tables->Fetch(t));
    } else if (auto* glyphs = dynamic_cast<GGlyphCache*>(read)) {
        for (uint32_t g = 0; g < 0x10000; g += 97)
            glyphs->Find(WORD(g));
    }
    return 0;
}
