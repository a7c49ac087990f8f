#include "model/GDeviceFontList.h"

#include "kv/KvFactory.h"
#include "model/GStringAttribute.h"
#include "persist/GPersistableLong.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GDeviceFontList);

namespace {

std::unique_ptr<MPersistentObject> CopyOf(const std::unique_ptr<MPersistentObject>& list) {
    return std::unique_ptr<MPersistentObject>(list ? list->duplicate() : nullptr);
}

// Both missing, or the same contents.
bool SameList(const MPersistentObject* a, const MPersistentObject* b) {
    return a == b || (a && b && a->IsSameContents(b));
}

const char* TextUnder(const MPersistentObject* holder, ULONG code) {
    auto* list = dynamic_cast<MAssociationList*>(const_cast<MPersistentObject*>(holder));
    if (!list)
        return nullptr;
    const GPersistableULong key(code);
    const GStringAttribute* text = dynamic_cast<GStringAttribute*>(list->ValueOfKey(&key));
    return text ? text->GetValue().data() : nullptr;
}

} // namespace

GDeviceFontList::GDeviceFontList(uint32_t key) : MPersistentObject(key) {}

GDeviceFontList::GDeviceFontList(const GDeviceFontList& other) : MPersistentObject(other) {
    Assign(other);
}

GDeviceFontList& GDeviceFontList::operator=(const GDeviceFontList& other) {
    if (this != &other) {
        MPersistentObject::operator=(other);
        Assign(other);
    }
    return *this;
}

GDeviceFontList::~GDeviceFontList() = default;

// --- Entries and look-up lists --------------------------------------------------------------

void GDeviceFontList::AddEntry(const GDeviceFontDescription& description) {
    entries_.push_back(std::make_unique<GDeviceFontDescription>(description));
}

void GDeviceFontList::AddEntry(std::unique_ptr<GDeviceFontDescription> description) {
    if (description)
        entries_.push_back(std::move(description));
}

bool GDeviceFontList::GetEntry(uint32_t index, GDeviceFontDescription& out) const {
    if (index >= entries_.size())
        return false;
    out = *entries_[index];
    return true;
}

bool GDeviceFontList::FindEntry(GFontEntryPredicate predicate, void* datum,
                                const GDeviceFontDescription** out) const {
    for (const auto& entry : entries_) {
        if (predicate(*entry, datum)) {
            if (out)
                *out = entry.get();
            return true;
        }
    }
    if (out)
        *out = nullptr;
    return false;
}

void GDeviceFontList::Clear() {
    entries_.clear();
    word_ = 0;
    shortKeys_.reset();
    longKeys_.reset();
}

void GDeviceFontList::SetShortKeyList(MAssociationList* list) { shortKeys_.reset(list); }

void GDeviceFontList::SetLongKeyList(MAssociationList* list) { longKeys_.reset(list); }

const char* GDeviceFontList::LookupShortKey(WORD code) const {
    return TextUnder(shortKeys_.get(), code);
}

const char* GDeviceFontList::LookupLongKey(DWORD code) const {
    return TextUnder(longKeys_.get(), code);
}

void GDeviceFontList::Assign(const GDeviceFontList& other) {
    if (this == &other)
        return;
    shortKeys_ = CopyOf(other.shortKeys_);
    longKeys_ = CopyOf(other.longKeys_);
    entries_.clear();
    entries_.reserve(other.entries_.size());
    for (const auto& entry : other.entries_)
        AddEntry(*entry);
    word_ = other.word_;
}

// --- Stored form ----------------------------------------------------------------------------

uint32_t GDeviceFontList::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &GDeviceFontList::Save);
}

void GDeviceFontList::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void GDeviceFontList::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void GDeviceFontList::writeFieldsToStream(KvVirtualOutputStream& stream) const { Save(stream); }

void GDeviceFontList::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void GDeviceFontList::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutULong(ULONG(entries_.size()));
    for (const auto& entry : entries_)
        out.PutObject(entry.get());
    out.PutULong(word_).PutObject(shortKeys_.get()).PutObject(longKeys_.get());
}

void GDeviceFontList::Restore(MFieldReader in) {
    ULONG version = 0;
    if (!in.ReadBase<MPersistentObject>(*this).GetULong(version) || version == 0)
        return;
    entries_.clear();
    ULONG count = 0;
    if (in.GetULong(count)) {
        // The stored count is not trusted for room: entries are added as they arrive.
        for (ULONG i = 0; i < count; ++i) {
            auto entry = std::make_unique<GDeviceFontDescription>();
            if (!in.GetInto(*entry))
                break;
            entries_.push_back(std::move(entry));
        }
    }
    if (version >= 2)
        in.GetULong(word_);
    else
        word_ = 0;
    shortKeys_.reset();
    longKeys_.reset();
    if (version < 3)
        return;
    MPersistentObject* list = nullptr;
    in.GetOwned(list);
    shortKeys_.reset(list);
    list = nullptr;
    in.GetOwned(list);
    longKeys_.reset(list);
}

// --- Comparison -----------------------------------------------------------------------------

bool GDeviceFontList::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GDeviceFontList* same = SameClass(*this, other);
    if (!same || !MPersistentObject::IsSameContents(other) ||
        !SameList(shortKeys_.get(), same->shortKeys_.get()) ||
        !SameList(longKeys_.get(), same->longKeys_.get()) ||
        entries_.size() != same->entries_.size())
        return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i]->IsSameContents(same->entries_[i].get()))
            return false;
    }
    return true;
}
