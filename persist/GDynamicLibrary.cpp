/*
 * Keeps a library path and loads it on demand: Find calls Load before each lookup, so CallEntry
 * and CallFunction2 load the library on first use and try again after a failed load. Copies go
 * through Share, which opens the other object's module again by its file name. Unload is where a
 * handle is freed, and the destructor, assignment and Restore all use it.
 */
#include "persist/GDynamicLibrary.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "platform/kernel/Kernel.h"

#include <string>

KV_REGISTER_CLASS(GDynamicLibrary);

GDynamicLibrary::GDynamicLibrary() = default;

GDynamicLibrary::GDynamicLibrary(const KvWString& path) : path_(path) {}

// The object base is made anew: a copy is a new object.
GDynamicLibrary::GDynamicLibrary(const GDynamicLibrary& other)
    : MPersistentObject(), path_(other.path_) {
    // module_ and loaded_ keep their defaults until Share sets them, so when Share gives up the
    // copy keeps the path but is not loaded.
    Share(other);
}

GDynamicLibrary& GDynamicLibrary::operator=(const GDynamicLibrary& other) {
    if (this != &other) {
        // The old reference is freed before module_ is overwritten, so it is not lost; if Share
        // then fails, this object stays unloaded.
        Unload();
        MPersistentObject::operator=(other);
        path_ = other.path_;
        Share(other);
    }
    return *this;
}

void GDynamicLibrary::Share(const GDynamicLibrary& other) {
    if (!other.loaded_)
        return;
    // Loading the module's own file again gives the same module, counted once more; the
    // path alone might resolve elsewhere by now.
    std::u16string file(MAX_PATH, u'\0');
    DWORD n = 0;
    // GetModuleFileNameW answers the buffer size when it cut the name short, so the buffer doubles
    // from MAX_PATH (260, 520, 1040, ...) until the name fits or the size reaches 0x8000.
    while ((n = GetModuleFileNameW(other.module_, file.data(), DWORD(file.size()))) ==
               file.size() &&
           file.size() < 0x8000)
        file.resize(file.size() * 2);
    // Zero is a failed call, and a full buffer still means a cut name; either way loaded_ stays
    // false.
    if (n == 0 || n >= file.size())
        return;
    module_ = LoadLibraryW(file.c_str());
    loaded_ = module_ != nullptr;
}

GDynamicLibrary::~GDynamicLibrary() { Unload(); }

bool GDynamicLibrary::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    if (!other || other->classId() != classId() || other->Key() != Key())
        return false;
    const auto& that = static_cast<const GDynamicLibrary&>(*other);
    return path_ == that.path_ && loaded_ == that.loaded_ && module_ == that.module_;
}

BOOL GDynamicLibrary::Load() {
    if (!loaded_) {
        // A failed load leaves module_ null and loaded_ false, so the next Load tries the path
        // again.
        module_ = LoadLibraryW(path_.data());
        loaded_ = module_ != nullptr;
    }
    return loaded_;
}

void GDynamicLibrary::Unload() {
    if (loaded_) {
        FreeLibrary(module_);
        module_ = nullptr;
        loaded_ = FALSE;
    }
}

FARPROC GDynamicLibrary::Find(const char* name) {
    return Load() ? GetProcAddress(module_, name) : nullptr;
}

ULONG_PTR GDynamicLibrary::CallEntry(const char* name, const ULONG_PTR* arguments) {
    FARPROC entry = Find(name);
    return entry ? reinterpret_cast<Entry>(entry)(arguments) : 0;
}

WORD GDynamicLibrary::CallFunction2(const char* name, ULONG_PTR first, ULONG_PTR second) {
    FARPROC entry = Find(name);
    // Only the low 16 bits survive: 0x12345678 answers 0x5678, and 0x10000 answers 0, the same as
    // a missing entry.
    return entry ? WORD(reinterpret_cast<Entry2>(entry)(first, second) & 0xFFFF) : 0;
}

// --- Stored form ----------------------------------------------------------------------------

void GDynamicLibrary::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutString(path_);
}

// The module held belongs to the path read over, so it goes.
void GDynamicLibrary::Restore(MFieldReader in) {
    if (in.ReadBase<MPersistentObject>(*this).Version(kVersion)) {
        in.GetString(path_);
        Unload();
    }
}
