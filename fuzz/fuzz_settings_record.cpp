// A settings record handed in by an application: every check and every read of it stays within
// the bytes its sizes give it (the record lies on the heap with exactly those bytes), none of
// its data's errors reaches the process, and whatever the driver writes after loading it is a
// record of this driver whose model reads back.
//
// Input: one byte of options (bit 0: the printer stores its model as a tagged settings tree;
// bit 1: application flag 0x80), then the record from its first byte; a record shorter than
// its size fields is filled up with zeros to them.
#include "kv/KvError.h"
#include "tests/winnt40/RecordTestSupport.h"
#include "winnt40/GDevMode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void errorEscapedTheRecord(const KvError&) { __builtin_trap(); }

struct Printer {
    explicit Printer(SHORT tree)
        : printer(tree), owner(printer.Parts(), recordtest::BuiltInForms()) {}
    recordtest::SmallPrinter printer;
    recordtest::TestOwner owner;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (KvSetErrorHandler(errorEscapedTheRecord), true);
    (void)ready;
    static Printer classLibrary(0);
    static Printer tree(1);
    if (size == 0)
        return 0;
    Printer& printer = (data[0] & 1) ? tree : classLibrary;
    printer.owner.flags = (data[0] & 2) ? 0x80 : 0;
    ++data;
    --size;

    // The record's extent: its sizes, but at least the fields that give them.
    uint8_t header[72] = {};
    std::memcpy(header, data, std::min(size, sizeof header));
    const size_t extent = std::max<size_t>(sizeof header, size_t(recordtest::Word(header, 68)) +
                                                              recordtest::Word(header, 70));
    recordtest::HeapRecord record(extent);
    std::memcpy(record.data(), data, std::min(size, extent));
    const DEVMODEW* in = record.get();

    GDevMode target(&printer.owner, nullptr);
    DWORD mask = 0;
    target.ValidatePublic(in, target.GetModel(), 1, mask);
    target.ValidatePublic(in, target.GetModel(), 0, mask);
    // The one verdict on a record, which the driver makes of its stored default record and
    // the host of every record a person hands it.
    (void)GDevMode::Judge(in, printer.owner.GetDriverName());
    target.IsCompatibleRecord(in);
    target.SameRecord(in);
    const BOOL matches = target.MatchesPrivatePart(in);
    if (matches)
        for (DWORD flags :
             {DWORD(0), GDevModeBase::kNoTree, GDevModeBase::kNoTree | GDevModeBase::kLzw})
            delete target.UncompressModel(in, flags);
    if (target.LoadFromRecord(in) != 1)
        __builtin_trap();

    // What it writes now is a record of this driver, whose model comes back.
    std::vector<BYTE> out(GDevModeBase::kRecordSize);
    auto* written = reinterpret_cast<DEVMODEW*>(out.data());
    if (target.WriteRecord(written) != 1)
        __builtin_trap();
    GDevMode again(&printer.owner, nullptr);
    if (!again.IsCompatibleRecord(written) || !again.MatchesPrivatePart(written))
        __builtin_trap();
    if (recordtest::Word(out.data(), GDevModeBase::kLengthOffset) != 0) {
        std::unique_ptr<MPersistentObject> model(again.UncompressModel(written, 0));
        if (!model)
            __builtin_trap();
    }

    // The minimal header within the record's own bytes.
    GDevModeRecord::StampMinimalHeader(record.get(), DWORD(extent));
    return 0;
}
