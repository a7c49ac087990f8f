// Reading the tagged settings-tree stream of a settings record, which applications hand
// around: every input ends, nothing outside it is read, and whatever tree comes back writes
// again and reads back.
//
// Input: one byte choosing the mode (bit 0), then the stream.
#include "kv/KvCollectableAssociation.h"
#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvHashTable.h"
#include "kv/KvIdentitySet.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"
#include "persist/GSettingsTreeCodec.h"
#include "persist/GStreamHolder.h"
#include "tests/persist_model/SettingsTreeSamples.h"

#include <cstdint>
#include <memory>

namespace {

void ignoreErrors(const KvError&) {}

// The class library's collections never own what they hold, so one restored inside an
// association leaves its elements to nobody: they stay out, and the fuzzer spends its time
// on the stream.
void unregisterCollections() {
    for (KvClassId id : {KvSlistCollectables::kClassId, KvSlistCollectablesStack::kClassId,
                         KvSet::kClassId, KvIdentitySet::kClassId, KvHashTable::kClassId,
                         KvCollectableAssociation::kClassId, KvCollectableIDAssociation::kClassId})
        KvUnregisterClassId(id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (KvSetErrorHandler(ignoreErrors), unregisterCollections(), true);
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
