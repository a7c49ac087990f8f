#include "fonts/unicode.h"

#include "winnt40/services/GOSLock.h"
#include "winnt40/services/osfactry.h"

#include <atomic>

namespace {

constexpr const char* kSource = "unicode";
// The places the critical-error reports name.
constexpr DWORD kLockLine = 138;
constexpr DWORD kUnlockLine = 153;

std::atomic<GCharConverter*> gConverter{nullptr};
std::atomic<GOSLock*> gLock{nullptr};

// Deletes the converter and the lock when the library unloads; the flag keeps a second
// unload step from deleting the converter again.
struct ConverterKeeper {
    ~ConverterKeeper() {
        if (!dropped) {
            dropped = true;
            delete gConverter.exchange(nullptr);
        }
        delete gLock.exchange(nullptr);
    }
    bool dropped = false;
} gKeeper;

GOSLock* ConverterLock() {
    if (GOSLock* lock = gLock.load())
        return lock;
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return nullptr;
    GOSLock* made = nullptr;
    factory->MakeLock(&made);
    GOSLock* none = nullptr;
    if (made && !gLock.compare_exchange_strong(none, made))
        delete made; // another thread's came first
    return gLock.load();
}

GCharConverter* MakeConverter() {
    GOSFactory* factory = GOSFactory::Instance();
    return factory ? factory->NewCharConverter() : nullptr;
}

} // namespace

GCharConverter* GetUnicodeConverter() {
    if (GCharConverter* converter = gConverter.load(std::memory_order_acquire))
        return converter;
    GOSLock* lock = ConverterLock();
    // Without a lock, or when it cannot be taken (reported), the converter is still made:
    // the compare below keeps two threads from both installing theirs.
    const bool held = lock && EnterLock(*lock, kSource, kLockLine);
    if (!gConverter.load(std::memory_order_acquire)) {
        GCharConverter* made = MakeConverter();
        GCharConverter* none = nullptr;
        if (made && !gConverter.compare_exchange_strong(none, made, std::memory_order_acq_rel))
            delete made;
    }
    if (held)
        LeaveLock(*lock, kSource, kUnlockLine);
    return gConverter.load(std::memory_order_acquire);
}

int IsLeadByteOfKind(int codeKind, BYTE byte) {
    switch (codeKind) {
    case codekind::kShiftJis:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC) ? 1 : 0;
    case codekind::kChineseSimplified:
    case codekind::kWansung:
        return byte >= 0xA1 && byte <= 0xFE ? 1 : 0;
    case codekind::kChineseSimplifiedWide:
    case codekind::kWansungWide:
    case codekind::kChineseTraditional:
        return byte >= 0x81 && byte <= 0xFE ? 1 : 0;
    case codekind::kJohab:
        return byte >= 0x84 && byte <= 0xF9 ? 1 : 0;
    default:
        return 0;
    }
}

int CodeKindWidthClass(int codeKind) {
    if (codeKind == codekind::kGlyphIndex || codeKind == codekind::kWide)
        return 1;
    if (codeKind >= codekind::kShiftJis && codeKind <= codekind::kChineseTraditional)
        return 2;
    return 0;
}

GOSLock* ReplaceUnicodeConverterLock(GOSLock* lock) { return gLock.exchange(lock); }

void DropUnicodeConverter() { delete gConverter.exchange(nullptr); }
