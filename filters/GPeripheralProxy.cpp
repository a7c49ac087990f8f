/*
 * Stands in for a filter that lives in a dynamic library, chosen by language kind. The constructor
 * resolves the library path against the driver's module folder and picks the creation and
 * destruction entry names from the language kind. Mode 1 creates the element at construction; with
 * mode 0 and no element held, each Process call creates it, forwards the command and releases it
 * again. ReleaseAddOn hands the element back through the library's destruction entry before
 * unloading the library. The stored form keeps the path, both names, the mode, the kind and the
 * element.
 */
#include "filters/GPeripheralProxy.h"

#include "graphics/GCommand.h"
#include "kv/KvCString.h"
#include "kv/KvFactory.h"
#include "model/StringConversions.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"
#include "platform/kernel/Kernel.h"
#include "winnt40/services/osfactry.h"

#include <string>
#include <string_view>

KV_REGISTER_CLASS(GPeripheralProxy);

namespace {

// A leading slash or backslash, or a colon as the second character, counts as absolute; an empty
// path never does.
bool IsAbsolute(const KvWString& path) {
    if (path.length() == 0)
        return false;
    const char16_t first = path.data()[0];
    if (first == u'\\' || first == u'/')
        return true;
    // A drive: the system's loader would never look for it in the driver's folder either.
    return path.length() >= 2 && path.data()[1] == u':';
}

// The empty string stands for both an empty name and a failed conversion, so callers test only for
// empty.
std::string Narrow(const KvWString& name) {
    KvCString narrow;
    if (name.length() == 0 || !NarrowString(name, narrow))
        return std::string();
    return std::string(narrow.data(), narrow.length());
}

} // namespace

void GPeripheralProxy::EntryNames(LONG languageKind, KvWString& creation, KvWString& destruction) {
    static const char16_t* const kCreation[] = {u"_C_GENERIC_ADDON", u"_C_VQLXL_ADDON",
                                                u"_C_VQL_ADDON", u"_C_PS_ADDON", u"_C_ZKM_ADDON"};
    static const char16_t* const kDestruction[] = {
        u"_D_GENERIC_ADDON", u"_D_VQLXL_ADDON", u"_D_VQL_ADDON", u"_D_PS_ADDON", u"_D_ZKM_ADDON"};
    // A kind outside 0 to 4 leaves both names empty, so CreateAddOn and ReleaseAddOn find no entry
    // to call.
    if (languageKind < 0 || languageKind > 4) {
        creation = KvWString();
        destruction = KvWString();
        return;
    }
    const std::u16string_view c = kCreation[languageKind];
    const std::u16string_view d = kDestruction[languageKind];
    creation = KvWString(c.data(), uint32_t(c.size()));
    destruction = KvWString(d.data(), uint32_t(d.size()));
}

// A relative "addon.dll" under a module folder "C:\drv" becomes "C:\drv\addon.dll"; without a
// known module folder the result is empty rather than the bare relative name.
KvWString GPeripheralProxy::ResolvePath(const KvWString& path) {
    if (path.length() == 0 || IsAbsolute(path))
        return path;
    KvWString directory;
    if (GOSFactory* factory = GOSFactory::Instance())
        factory->GetModuleDirectory(directory);
    if (directory.length() == 0)
        return KvWString();
    std::u16string full(directory.data(), directory.length());
    full += u'\\';
    full.append(path.data(), path.length());
    return KvWString(full.data(), uint32_t(full.size()));
}

GPeripheralProxy::GPeripheralProxy() = default;

GPeripheralProxy::GPeripheralProxy(const KvWString& libraryPath, LONG languageKind, LONG addOnMode)
    : kind_(languageKind), mode_(addOnMode), library_(ResolvePath(libraryPath)) {
    EntryNames(kind_, createName_, destroyName_);
    if (mode_ == 1)
        CreateAddOn();
}

GPeripheralProxy::GPeripheralProxy(const GPeripheralProxy& other)
    : GFilter(other), addOn_(other.addOn_), createName_(other.createName_),
      destroyName_(other.destroyName_), kind_(other.kind_), mode_(other.mode_),
      library_(other.library_) {}

GPeripheralProxy::~GPeripheralProxy() { ReleaseAddOn(); }

void GPeripheralProxy::CreateAddOn() {
    const std::string name = Narrow(createName_);
    if (name.empty() || !library_.Load())
        return;
    const ULONG_PTR element = library_.CallFunction(name.c_str(), ULONG_PTR(0));
    addOn_.Assign(reinterpret_cast<GFilter*>(element));
}

void GPeripheralProxy::ReleaseAddOn() {
    // Without a destruction entry the element is deleted here instead.
    if (addOn_) {
        const std::string name = Narrow(destroyName_);
        if (!name.empty() && library_.Load() && GetProcAddress(library_.Module(), name.c_str())) {
            MPersistentObject* handed = addOn_.Detach();
            library_.CallFunction(name.c_str(), handed);
        } else {
            // No entry to hand the element to: its own (virtual) destructor, which the
            // library's code runs while the library is still loaded.
            delete addOn_.Detach();
        }
    }
    // The element is detached on both branches, so this only empties a holder whose element was
    // never set; the library is unloaded whether or not there was an element.
    addOn_.Release();
    library_.Unload();
}

GCountedPtr GPeripheralProxy::Process(GCommand* command) {
    GCountedPtr held(command);
    // An element created at construction or by Restore serves every command.
    if (addOn_ && library_.IsLoaded())
        return GetAddOn()->Process(command);
    // A nonzero mode whose element could not be created passes commands through unchanged.
    if (mode_ != 0)
        return held;
    CreateAddOn();
    GCountedPtr result = held;
    if (addOn_ && library_.IsLoaded())
        result = GetAddOn()->Process(command);
    ReleaseAddOn();
    return result;
}

// --- Stored form -----------------------------------------------------------------------------

void GPeripheralProxy::Save(MFieldWriter out) const {
    // Restore reads these fields back in exactly this order after the version word.
    out.WriteBase<GFilter>(*this)
        .Version(kVersion)
        .PutObject(&library_)
        .PutString(createName_)
        .PutString(destroyName_)
        .PutLong(mode_)
        .PutLong(kind_)
        .PutObject(&addOn_);
}

void GPeripheralProxy::Restore(MFieldReader in) {
    // On a version mismatch the proxy keeps its current library and element.
    if (!in.ReadBase<GFilter>(*this).Version(kVersion))
        return;
    // The old element goes back to its own library before library_ is overwritten.
    ReleaseAddOn();
    in.GetInto(library_);
    // A stored relative path is the driver folder's, as when the proxy was made.
    const KvWString resolved = ResolvePath(library_.Path());
    if (!(resolved == library_.Path()))
        library_ = GDynamicLibrary(resolved);
    in.GetString(createName_);
    in.GetString(destroyName_);
    in.GetLong(mode_);
    in.GetLong(kind_);
    // The element is created whatever the stored mode, so after a restore even mode 0 forwards
    // every command to one long-lived element.
    CreateAddOn();
    // The stored element is a copy the restore made: the live one comes from the library.
    GCountedPtr stored;
    in.GetInto(stored);
}

bool GPeripheralProxy::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    if (!SameClass(*this, other) || !GFilter::IsSameContents(other))
        return false;
    const auto& that = static_cast<const GPeripheralProxy&>(*other);
    // The mode and kind are not compared, so proxies that differ only in these count as equal.
    return library_.IsSameContents(&that.library_) && createName_ == that.createName_ &&
           destroyName_ == that.destroyName_;
}
