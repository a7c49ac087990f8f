// The font database's files beside the plain binary file a user would write instead: a
// database of n small entries written with AddFontFile and read back with LoadFromFile into
// another database, against writing the same values (the key it is kept under, and the
// object key, entry id, serial number, stamp and value of each entry) with KvBinaryFile and
// reading them back into entries of the same class.
#include "bench/PeerTimer.h"
#include "fonts/ftdtabse.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "persist/MFieldIO.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

// A small entry: the object base, the entry id, the stamp and one value.
class BenchFontEntry : public GFontEntry {
    M_CLASS(BenchFontEntry, MPersistentObject, 0x7F41, Data);
    M_STORED_FORM(BenchFontEntry);

public:
    BenchFontEntry() = default;
    BenchFontEntry(DWORD id, LONG initial) : value(initial) {
        SetEntryId(id);
        SetStamp(id);
    }
    void UpdateFrom(const GFontEntry& newer) override {
        value = static_cast<const BenchFontEntry&>(newer).value;
    }

    LONG value = 0;

private:
    void Save(MFieldWriter out) const {
        out.WriteBase<MPersistentObject>(*this)
            .Version(1)
            .PutULong(EntryId())
            .PutULong(Stamp())
            .PutLong(value);
    }
    void Restore(MFieldReader in) {
        if (!in.ReadBase<MPersistentObject>(*this).Version(1))
            return;
        ULONG id = 0, stamp = 0;
        if (in.GetULong(id) && in.GetULong(stamp) && in.GetLong(value)) {
            SetEntryId(id);
            SetStamp(stamp);
        }
    }
};

KV_REGISTER_CLASS(BenchFontEntry);

} // namespace

static void BM_FontDatabaseSaveLoad(benchmark::State& state) {
    const auto n = static_cast<DWORD>(state.range(0));
    GFontDatabase database(nullptr);
    std::vector<BenchFontEntry*> entries;
    for (DWORD i = 0; i < n; ++i) {
        auto* entry = new BenchFontEntry(i, LONG(i) * 3);
        database.AddEntry(entry);
        database.FindEntry(i, 0); // used twice, so that writing the file keeps it
        entries.push_back(entry);
    }
    PeerTimer timer(state);
    TempDir dir;
    int round = 0;
    for (auto _ : state) {
        for (BenchFontEntry* entry : entries)
            entry->SetSavedFlag(true);
        const std::string file = dir.file("db" + std::to_string(round++) + ".fnt");
        // Each side starts from a heap given back to the system, so that each pays for the
        // memory it touches: otherwise the side that runs second reuses what the first freed
        // and the first pays the page faults of both.
        malloc_trim(0);
        timer.ours([&] {
            GFontDatabase loaded(nullptr);
            if (!database.AddFontFile(KvWString(file.c_str())) ||
                !loaded.LoadFromFile(KvWString(file.c_str())) || loaded.EntryCount() != n)
                state.SkipWithError("the database lost entries");
        });
        database.ReleaseAll(); // deletes the file; the entries stay (used once more)
        for (BenchFontEntry* entry : entries)
            entry->SetUseCount(2);
        // Each round's plain file goes once it is read back, as the database's files go with
        // ReleaseAll: a folder that filled up with them would slow the look-ups of names that
        // the database's files make there.
        const std::string plain = dir.file("plain" + std::to_string(round) + ".bin");
        malloc_trim(0);
        timer.peer("binaryfile", [&] {
            {
                KvBinaryFile out(plain.c_str(), "wb");
                out.writeULong(n);
                for (const BenchFontEntry* entry : entries) {
                    out.writeULong(entry->EntryId()); // the key the database keeps it under
                    out.writeULong(entry->Key());
                    out.writeULong(entry->EntryId());
                    out.writeULong(entry->SerialNumber());
                    out.writeULong(entry->Stamp());
                    out.writeLong(entry->value);
                }
            }
            KvBinaryFile in(plain.c_str(), "rb");
            ULONG count = 0;
            in.readULong(count);
            std::vector<std::unique_ptr<BenchFontEntry>> read;
            read.reserve(count);
            for (ULONG i = 0; i < count; ++i) {
                ULONG key = 0, objectKey = 0, id = 0, serial = 0, stamp = 0;
                LONG value = 0;
                in.readULong(key) && in.readULong(objectKey) && in.readULong(id) &&
                    in.readULong(serial) && in.readULong(stamp) && in.readLong(value);
                benchmark::DoNotOptimize(key);
                read.push_back(std::make_unique<BenchFontEntry>(id, value));
                read.back()->SetKey(objectKey);
                read.back()->SetSerialNumber(serial);
                read.back()->SetStamp(stamp);
            }
            benchmark::DoNotOptimize(read.data());
        });
        std::remove(plain.c_str());
    }
    timer.report();
    // Entries per second: the same at every size when the cost is linear in the count.
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_FontDatabaseSaveLoad)->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime();
