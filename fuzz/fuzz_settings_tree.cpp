// Reading the tagged settings-tree stream of a settings record, which applications hand
// around: every input ends, nothing outside it is read, and whatever tree comes back writes
// again and reads back.
//
// Input: one byte choosing the mode (bit 0), then the stream.
#include "kv/KvError.h"
#include "persist/model/GSettingsTreeCodec.h"
#include "persist/model/GStreamHolder.h"
#include "tests/persist/model/SettingsTreeSamples.h"

#include <cstdint>
#include <memory>

namespace {

// The reader keeps the errors of a record's object graphs to itself, since the
// process-wide handler's default ends the process: an error that reaches it is a finding.
void errorEscapedTheReader(const KvError&) { __builtin_trap(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (KvSetErrorHandler(errorEscapedTheReader), true);
    (void)ready;
    // One codec for the run, as a settings record keeps one: the template is built once.
    static SampleDriver driver(SampleSettings(3), SampleConfiguration());
    static GSettingsTreeCodec codec;
    if (size == 0)
        return 0;

    const WORD mode = data[0] & 1;
    GInputStreamHolder holder(data + 1, DWORD(size - 1), 1);
    std::unique_ptr<MPersistentObject> tree(codec.ReadTree(*holder.Stream(), holder, driver, mode));
    if (!tree)
        return 0;
    // Only a composite that outgrew its 16-bit length, or the buffer, may refuse to be
    // written.
    const WrittenTree written = WriteSettingsTree(codec, tree.get(), mode);
    if (written.result == 1 && !ReadSettingsTree(codec, written.bytes, driver, mode))
        __builtin_trap();
    return 0;
}
