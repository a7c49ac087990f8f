// A library loaded by its path when first needed, as a persistent leaf: add-ons and
// plug-ins are stored by path and loaded again after a restore.
//
// Each object holds a reference of its own on a module it loaded: a copy of a loaded
// library takes another load of the same module, so that every copy frees only what it
// took and no copy pulls the module from under another.
//
// Stored form after the object base's part: version word 1, the path (wide string form).
// Whether the library is loaded, and its handle, are not stored.
#pragma once

#include "kv/KvWString.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <array>
#include <type_traits>

class GDynamicLibrary : public MPersistentObject {
    M_CLASS(GDynamicLibrary, MPersistentObject, 780, Trusted);
    M_STORED_FORM(GDynamicLibrary);

public:
    static constexpr uint32_t kVersion = 1;

    // The entries CallFunction and CallFunction2 call. A word is wide enough for a
    // pointer, so that entries may take and hand back objects.
    using Entry = ULONG_PTR (*)(const ULONG_PTR* arguments);
    using Entry2 = DWORD (*)(ULONG_PTR first, ULONG_PTR second);

    // Not loaded, with an empty path.
    GDynamicLibrary();
    explicit GDynamicLibrary(const KvWString& path);
    // Key 0, a new serial number, the path; loaded (with a reference of its own) when the
    // other is.
    GDynamicLibrary(const GDynamicLibrary& other);
    // Frees what this object loaded, then takes key, serial number and path, and a
    // reference of its own when the other is loaded.
    GDynamicLibrary& operator=(const GDynamicLibrary& other);

    // Unloads.
    ~GDynamicLibrary() override;
    // The same object; or the same class, equal keys and paths, and the same loaded state
    // and handle.
    bool IsSameContents(const MPersistentObject* other) const override;

    // Loads the path unless loaded already; answers whether the library is loaded.
    BOOL Load();
    // Frees the library when this object loaded it.
    void Unload();
    BOOL IsLoaded() const { return loaded_; }
    const KvWString& Path() const { return path_; }
    HMODULE Module() const { return module_; }

    // Loads the library and calls the entry `name` with the address of the arguments
    // (integers or pointers, one word each); answers its result, or 0 when the library
    // does not load or has no such entry.
    template <class... Arguments>
    ULONG_PTR CallFunction(const char* name, Arguments... arguments) {
        const std::array<ULONG_PTR, sizeof...(Arguments) + 1> words{AsWord(arguments)..., 0};
        return CallEntry(name, words.data());
    }
    // Loads the library and calls the entry `name` with two arguments; answers the low 16
    // bits of its result, or 0 when the library does not load or has no such entry.
    WORD CallFunction2(const char* name, ULONG_PTR first, ULONG_PTR second);

private:
    template <class T>
    static ULONG_PTR AsWord(T value) {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<ULONG_PTR>(value);
        else
            return static_cast<ULONG_PTR>(value);
    }
    // The entry's address after loading, or null.
    FARPROC Find(const char* name);
    ULONG_PTR CallEntry(const char* name, const ULONG_PTR* arguments);
    // Takes a reference of this object's own on the module another object loaded.
    void Share(const GDynamicLibrary& other);
    void Save(MFieldWriter out) const;
    // Reads the path, then unloads.
    void Restore(MFieldReader in);

    KvWString path_;
    BOOL loaded_ = FALSE;
    HMODULE module_ = nullptr;
};
