// A store file of the on-disk record store, damaged in any way: opening it and using every
// operation ends in a bad store that says why or in missing objects, never in an overrun, a
// crash, a leak or an endless walk, and no error reaches the process-wide handler, whose
// default would end the process: here it stops the fuzzer. The input is the file's image.
#include "fuzz/RestoreFields.h"
#include "kv/KvError.h"
#include "kv/KvUndoJournal.h"
#include "kv/KvWString.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentComposite.h"
#include "persist/model/MPersistentCompositeOnDisk.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const KvErrorHandler previous =
        KvSetErrorHandler([](const KvError&) { __builtin_trap(); });
    (void)previous;
    static const TempDir dir;
    static const std::string path = dir.file("store.spl");
    // A session a run before could not end leaves its journal, which is no part of this input.
    std::remove((path + KvUndoJournal::kSuffix).c_str());
    KvRestoreClassFilter classes(fuzzfields::dataClassOrRecord);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    MPersistentCompositeOnDisk store(KvWString(path.c_str()), 0, 0);
    store.ChildCount();
    GCountedPtr found;
    store.FindByKeyRef(found, 1);
    store.FindByClassIdRef(found, MPersistentComposite::kClassId);
    {
        std::unique_ptr<MChildIterator> children(store.NewChildIterator());
        for (int i = 0; i < 64 && children->Advance(); ++i)
            children->Current();
    }
    store.ReplaceChildByKeyRef(2, GCountedPtr(new MPersistentComposite(9)));
    store.AddChildRef(GCountedPtr(new MPersistentComposite(3)));
    for (int i = 0; i < 64 && store.ChildCount() != 0; ++i) {
        GCountedPtr taken;
        store.LoadByClassIdRef(taken, MPersistentComposite::kClassId);
        if (!taken)
            break;
    }
    if (store.IsBad() && store.Failure().empty())
        __builtin_trap(); // a bad store always says why
    return 0;
}
