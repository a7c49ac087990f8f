// What the host store costs: a registry value read and write and a printer-data read,
// on a store in memory and in a file, beside the same operations on a plain map; and a
// key's values and subkeys listed one index at a time, beside one query of SQLite alone; and
// what opening a file store costs, with the check of the whole file that each opening runs.
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"

#include "bench/PeerTimer.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A registry call of a set-up that fails leaves nothing worth measuring.
void Required(LONG result) {
    if (result != ERROR_SUCCESS) {
        std::fprintf(stderr, "a registry call of the set-up failed (%ld)\n", long(result));
        std::abort();
    }
}

// Arg 0: a store in memory; 1: a store in a temporary file.
class StoreFixture {
public:
    explicit StoreFixture(bool file) {
        if (file) {
            dir_ = std::make_unique<TempDir>();
            machine::useStore(dir_->file("machine.db"));
        } else {
            machine::useMemoryStore();
        }
        Required(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Bench", 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &key_, nullptr));
        DWORD value = 1;
        Required(RegSetValueExW(key_, u"Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
        std::u16string driverName = u"Bench Driver", dataFile = u"\\bench.dat", empty;
        DRIVER_INFO_2W driver{
            3, driverName.data(), nullptr, empty.data(), dataFile.data(), empty.data()};
        AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver));
        std::u16string name = u"Bench", port = u"LPT1:";
        PRINTER_INFO_2W info{};
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        info.pDriverName = driverName.data();
        printer_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        std::u16string valueName = u"MODEL_NAME", model = u"QCL 2200";
        SetPrinterDataW(printer_, valueName.data(), REG_SZ, reinterpret_cast<LPBYTE>(model.data()),
                        static_cast<DWORD>(model.size() * 2));
    }
    ~StoreFixture() {
        ClosePrinter(printer_);
        RegCloseKey(key_);
        machine::reset();
    }
    HKEY key() const { return key_; }
    HANDLE printer() const { return printer_; }

private:
    std::unique_ptr<TempDir> dir_;
    HKEY key_ = nullptr;
    HANDLE printer_ = nullptr;
};

void BM_RegistryRead(benchmark::State& state) {
    StoreFixture store(state.range(0) != 0);
    for (auto _ : state) {
        DWORD value = 0, size = 4, type = 0;
        RegQueryValueExW(store.key(), u"Value", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_RegistryRead)->Arg(0)->Arg(1);

void BM_RegistryWrite(benchmark::State& state) {
    StoreFixture store(state.range(0) != 0);
    DWORD value = 0;
    for (auto _ : state) {
        ++value;
        if (RegSetValueExW(store.key(), u"Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                           4) != ERROR_SUCCESS) {
            state.SkipWithError("a write failed");
            break;
        }
    }
}
BENCHMARK(BM_RegistryWrite)->Arg(0)->Arg(1);

void BM_PrinterDataRead(benchmark::State& state) {
    StoreFixture store(state.range(0) != 0);
    std::u16string name = u"MODEL_NAME";
    for (auto _ : state) {
        char16_t text[32];
        DWORD type = 0, needed = 0;
        GetPrinterDataW(store.printer(), name.data(), &type, reinterpret_cast<LPBYTE>(text),
                        sizeof text, &needed);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PrinterDataRead)->Arg(0)->Arg(1);

// The same operations on a plain map from a case-folded name to the bytes.
using PlainMap = std::map<std::u16string, std::vector<uint8_t>>;

void BM_PlainMapRead(benchmark::State& state) {
    PlainMap map{{u"VALUE", {1, 0, 0, 0}}, {u"MODEL_NAME", {'Q', 0, 'C', 0, 'L', 0}}};
    for (auto _ : state) {
        DWORD value = 0;
        auto it = map.find(u"VALUE");
        std::memcpy(&value, it->second.data(), 4);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_PlainMapRead);

void BM_PlainMapWrite(benchmark::State& state) {
    PlainMap map{{u"VALUE", {1, 0, 0, 0}}};
    DWORD value = 0;
    for (auto _ : state) {
        ++value;
        auto* bytes = reinterpret_cast<uint8_t*>(&value);
        map[u"VALUE"].assign(bytes, bytes + 4);
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_PlainMapWrite);

// A key with n values (or n subkeys) in a store in memory, listed as a program does: index
// 0, 1, ... until the registry has no more. The peer reads the same rows with one query
// of an SQLite table in memory.
void ListKey(benchmark::State& state, bool values) {
    const auto n = DWORD(state.range(0));
    machine::useMemoryStore();
    HKEY key = nullptr;
    Required(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Listed", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    sqlite3* peer = nullptr;
    sqlite3_open(":memory:", &peer);
    sqlite3_exec(peer, "CREATE TABLE v (name TEXT, data BLOB); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(peer, "INSERT INTO v VALUES (?, ?)", -1, &insert, nullptr);
    for (DWORD i = 0; i < n; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string name = u"Entry" + std::u16string(digits.begin(), digits.end());
        if (values) {
            Required(
                RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4));
        } else {
            HKEY sub = nullptr;
            Required(RegCreateKeyExW(key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                     &sub, nullptr));
            RegCloseKey(sub);
        }
        sqlite3_bind_text16(insert, 1, name.data(), int(name.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, &i, 4, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(peer, "COMMIT", nullptr, nullptr, nullptr);

    PeerTimer timer(state);
    for (auto _ : state) {
        DWORD listed = 0;
        timer.ours([&] {
            char16_t name[256];
            for (;; ++listed) {
                DWORD length = 256, type = 0, data = 0, size = 4;
                const LONG error = values
                                       ? RegEnumValueW(key, listed, name, &length, nullptr, &type,
                                                       reinterpret_cast<BYTE*>(&data), &size)
                                       : RegEnumKeyExW(key, listed, name, &length, nullptr, nullptr,
                                                       nullptr, nullptr);
                if (error != ERROR_SUCCESS)
                    break;
            }
        });
        if (listed != n)
            state.SkipWithError("the listing missed entries");
        timer.peer("sqlite", [&] {
            sqlite3_stmt* select = nullptr;
            sqlite3_prepare_v2(peer, "SELECT name, data FROM v ORDER BY rowid", -1, &select,
                               nullptr);
            DWORD rows = 0;
            while (sqlite3_step(select) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_text16(select, 0));
                benchmark::DoNotOptimize(sqlite3_column_blob(select, 1));
                ++rows;
            }
            sqlite3_finalize(select);
            benchmark::DoNotOptimize(rows);
        });
    }
    timer.report();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
    sqlite3_close(peer);
    RegCloseKey(key);
    machine::reset();
}

void BM_RegistryListValues(benchmark::State& state) { ListKey(state, true); }
BENCHMARK(BM_RegistryListValues)->Arg(1000)->Arg(10000)->UseManualTime();

void BM_RegistryListSubkeys(benchmark::State& state) { ListKey(state, false); }
BENCHMARK(BM_RegistryListSubkeys)->Arg(1000)->Arg(10000)->UseManualTime();

// A file store at path of a fresh machine with n values more, closed again.
void MakeStoreOf(const std::string& path, DWORD n) {
    machine::useStore(path);
    HKEY key = nullptr;
    Required(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Opened", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    for (DWORD i = 0; i < n; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string name = u"Entry" + std::u16string(digits.begin(), digits.end());
        Required(RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4));
    }
    RegCloseKey(key);
    machine::useMemoryStore();
}

// Opening a file store of n values and closing it again, as each run of the host program
// does: the opening checks the whole file (every page, and every index against its table).
// The peer opens the same file with SQLite alone and runs its quick check, which reads
// every page but compares no index with its table.
void BM_StoreOpen(benchmark::State& state) {
    TempDir dir;
    const std::string path = dir.file("machine.db");
    MakeStoreOf(path, DWORD(state.range(0)));

    PeerTimer timer(state);
    for (auto _ : state) {
        bool opened = false;
        timer.ours([&] {
            opened = machine::useStore(path);
            machine::useMemoryStore();
        });
        if (!opened)
            state.SkipWithError("the store did not open");
        timer.peer("sqlite_quick_check", [&] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_exec(db, "PRAGMA quick_check(1)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
    }
    timer.report();
    machine::reset();
}
BENCHMARK(BM_StoreOpen)->Arg(0)->Arg(100)->Arg(10000)->UseManualTime();

// What the check at opening adds to each run of the host program, apart from the rest of
// the opening: a fresh connection to a store of a fresh machine with n values more reads its
// schema and runs the full check. Peers: the quick check, which would miss a damaged index
// page, and no check at all (the schema alone). The check costs ours minus no_check, that
// is ours * (1 - 1 / x_no_check).
void BM_StoreOpenCheck(benchmark::State& state) {
    TempDir dir;
    const std::string path = dir.file("machine.db");
    MakeStoreOf(path, DWORD(state.range(0)));
    machine::reset();
    const auto opened = [&path](const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return code == SQLITE_OK;
    };
    PeerTimer timer(state);
    for (auto _ : state) {
        bool checked = false;
        timer.ours([&] { checked = opened("PRAGMA integrity_check(1)"); });
        if (!checked)
            state.SkipWithError("the check did not run");
        timer.peer("quick_check", [&] { opened("PRAGMA quick_check(1)"); });
        timer.peer("no_check", [&] { opened("SELECT count(*) FROM sqlite_schema"); });
    }
    timer.report();
}
BENCHMARK(BM_StoreOpenCheck)->Arg(0)->Arg(100)->Arg(10000)->UseManualTime();

} // namespace
