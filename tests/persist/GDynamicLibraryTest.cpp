/*
 * Tests a wrapper around a dynamic library that loads the library by path on the first call to an
 * entry point. It frees the library on Unload, on destruction, or when a restore or an assignment
 * replaces it. The helper loaded() asks the system through GetModuleHandleW whether the library is
 * mapped into the process, so the tests can tell the wrapper's own state from the real one. Copies
 * share the module handle without loading it again, and the stored form holds only the path.
 */
#include "persist/GDynamicLibrary.h"
#include "kv/KvFactory.h"
#include "platform/kernel/Kernel.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr const char16_t* kLibrary = u"ENTRIES.DLL";

bool loaded() { return GetModuleHandleW(kLibrary) != nullptr; }

TEST(GDynamicLibrary, LoadsWhenAnEntryIsCalled) {
    {
        GDynamicLibrary library{KvWString(kLibrary)};
        EXPECT_FALSE(library.IsLoaded());
        // The first call loads the library; CallFunction passes its arguments to the named entry
        // and returns that entry's result.
        EXPECT_EQ(library.CallFunction("EntrySum", 40, 2), 42u);
        EXPECT_TRUE(library.IsLoaded());
        EXPECT_TRUE(loaded());

        int object = 0;
        EXPECT_EQ(library.CallFunction("EntryEcho", &object), reinterpret_cast<ULONG_PTR>(&object));
        EXPECT_EQ(library.CallFunction2("EntryPair", 3, 4), 0x34) << "the low 16 bits";
        // An entry the library lacks gives zero from either call form.
        EXPECT_EQ(library.CallFunction("NoSuchEntry", 1), 0u);
        EXPECT_EQ(library.CallFunction2("NoSuchEntry", 1, 2), 0);

        // Load on a library that is already loaded succeeds; after Unload the handle is null and
        // the process no longer has the module.
        EXPECT_EQ(library.Load(), TRUE);
        library.Unload();
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.Module(), nullptr);
        EXPECT_FALSE(loaded());
        EXPECT_EQ(library.Load(), TRUE);
    }
    EXPECT_FALSE(loaded()) << "the destructor unloads";
}

TEST(GDynamicLibrary, ALibraryThatDoesNotLoadAnswersNothing) {
    GDynamicLibrary library{KvWString(u"NOSUCHLIBRARY.DLL")};
    EXPECT_EQ(library.Load(), FALSE);
    EXPECT_EQ(library.CallFunction("EntrySum", 1, 2), 0u);
    EXPECT_EQ(library.CallFunction2("EntryPair", 1, 2), 0);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(GDynamicLibrary().Load(), FALSE);
}

TEST(GDynamicLibrary, NoCopyFreesTheModuleAnotherUses) {
    auto original = std::make_unique<GDynamicLibrary>(KvWString(kLibrary));
    original->SetKey(4);
    ASSERT_TRUE(original->Load());
    // The attach count is read before any copy is made, so the last check can show that copies
    // never attached the library again.
    const ULONG_PTR attached = original->CallFunction("EntryAttachCount");

    std::unique_ptr<GDynamicLibrary> copy(original->duplicate());
    EXPECT_TRUE(copy->IsLoaded());
    EXPECT_EQ(copy->Module(), original->Module());
    // The copy starts with key zero and its own serial number, whereas the assignment below also
    // takes over the key.
    EXPECT_EQ(copy->Key(), 0u);
    EXPECT_NE(copy->SerialNumber(), original->SerialNumber());

    GDynamicLibrary assigned{KvWString(u"other.dll")};
    assigned = *original;
    EXPECT_TRUE(assigned.IsLoaded());
    EXPECT_EQ(assigned.Path(), kLibrary);
    EXPECT_EQ(assigned.Key(), 4u);
    EXPECT_TRUE(assigned.IsSameContents(original.get()));

    // The module stays loaded while the copy or the assigned object still uses it.
    original.reset();
    EXPECT_TRUE(loaded());
    EXPECT_EQ(copy->CallFunction("EntrySum", 1, 1), 2u);
    copy.reset();
    EXPECT_TRUE(loaded());
    EXPECT_EQ(assigned.CallFunction("EntryAttachCount"), attached) << "never attached anew";

    assigned = GDynamicLibrary(KvWString(kLibrary)); // not loaded: lets its module go
    EXPECT_FALSE(assigned.IsLoaded());
    EXPECT_FALSE(loaded());
}

TEST(GDynamicLibrary, StoresThePathOnly) {
    GDynamicLibrary library{KvWString(u"ab.dll")};
    EXPECT_EQ(fieldsOnFile(library), le32(1) + le32(0) + le32(library.SerialNumber()) + le32(1) +
                                         le32(6) + std::string("a\0b\0.\0d\0l\0l\0", 12));
    // Twelve header bytes, then two more words of 8 bytes, then the six UTF-16 characters in 12
    // bytes.
    EXPECT_EQ(library.storedByteCount(), 12u + 8 + 12);
    expectCountsMatchSaves(library);
    EXPECT_EQ(KvClassIdForStringID("GDynamicLibrary"), 780);

    GDynamicLibrary entries{KvWString(kLibrary)};
    ASSERT_TRUE(entries.Load());
    // Through every stream kind the path comes back, but the loaded state does not.
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&entries)));
        auto* typed = dynamic_cast<GDynamicLibrary*>(back.get());
        ASSERT_NE(typed, nullptr) << kind.name;
        EXPECT_EQ(typed->Path(), kLibrary) << kind.name;
        EXPECT_FALSE(typed->IsLoaded()) << kind.name;
        EXPECT_FALSE(typed->IsSameContents(&entries)) << "loaded states differ";
    }
}

TEST(GDynamicLibrary, RestoringALoadedLibraryFreesItsModule) {
    const std::string stored = fieldsOnFile(GDynamicLibrary(KvWString(u"next.dll")));
    GDynamicLibrary library{KvWString(kLibrary)};
    ASSERT_TRUE(library.Load());
    // Reading a new path into a loaded library frees its old module first.
    withFile(stored, [&library](KvBinaryFile& file) { library.readFieldsFromFile(file); });
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_FALSE(loaded());
    EXPECT_EQ(library.Path(), u"next.dll");
}

} // namespace
