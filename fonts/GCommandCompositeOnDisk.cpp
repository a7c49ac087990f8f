#include "fonts/GCommandCompositeOnDisk.h"

#include "fonts/GPageStoreLock.h"
#include "fonts/ftdtabse.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "model/StringConversions.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "persist/MFieldIO.h"
#include "persist/model/MStoreFolder.h"

#include <cerrno>
#include <memory>

KV_REGISTER_CLASS(GCommandCompositeOnDisk);

namespace {

KvWString Widened(const KvCString& text) {
    KvWString wide;
    WidenString(text, wide);
    return wide;
}

// The error command of a spool that cannot be read back: what the file met, read as the
// store's file when the failure did not name one; damage found when no system call failed, as
// the system says of a checksum that fails.
GCountedPtr Unreadable(KvFileFailure failure, const KvCString& storeName) {
    if (failure.file.empty())
        failure.file = MStoreFolder::FileName(storeName);
    if (!failure.known())
        failure.systemError = EBADMSG;
    failure.reading = true;
    auto* error = new GErrorCommand(GCommandCompositeOnDisk::kUnreadable, nullptr, 0);
    const GCountedPtr held(error);
    error->SetFileFailure(failure);
    return held;
}

// The iterator a spool hands out: the store's own iterator over a handle of its own, so
// that the store stays open while it is iterated, whoever closes the spool meanwhile. A
// store without a journal is read again without one. The file must be there still: one
// that went (its folder removed) is not made anew as an empty spool.
//
// What cannot be read back (the file gone, a read that failed, damage found) ends the walk
// with an error command in the place of the member that could not be read: a page of a job
// that is lost fails the job instead of going on empty. A font file that could not be read
// back stands first, before any member: the page's texts would go without their fonts.
class SpoolIterator : public MChildIterator {
public:
    SpoolIterator(const MPersistentCompositeOnDisk& store, const KvFileFailure& fontFailure)
        : handle_(Widened(store.Name()), 0, store.Key(), store.JournalKind(),
                  MPersistentCompositeOnDisk::Making::kMustFind),
          inner_(handle_.NewChildIterator()), fontFailure_(fontFailure) {}
    // The store's iterator goes first, then the handle closes.
    ~SpoolIterator() override { inner_.reset(); }

    MPersistentObject* Current() override { return failed_ ? failed_.Get() : inner_->Current(); }
    void ReplaceCurrent(MPersistentObject* object) override {
        // Nothing stands in the store for the error: what takes its place is let go.
        if (failed_) {
            const GCountedPtr let(object);
            return;
        }
        inner_->ReplaceCurrent(object);
    }
    bool Advance() override {
        if (failed_) {
            failed_.Release();
            inner_->Rewind();
            return false;
        }
        if (fontFailure_.known()) {
            failed_ = Unreadable(fontFailure_, handle_.Name());
            return true;
        }
        const bool more = inner_->Advance();
        if ((more && inner_->Current()) || !handle_.IsBad())
            return more;
        failed_ = ReadFailure();
        return true;
    }
    void Rewind() override {
        failed_.Release();
        inner_->Rewind();
    }

private:
    GCountedPtr ReadFailure() { return Unreadable(handle_.FileFailure(), handle_.Name()); }

    MPersistentCompositeOnDisk handle_;
    std::unique_ptr<MChildIterator> inner_;
    // The error that stands for what could not be read, while the walk is on it.
    GCountedPtr failed_;
    // Why the page's font file could not be read back (unknown when it was, or needs none).
    KvFileFailure fontFailure_;
};

bool IsCommand(const MPersistentObject* object) {
    return object && object->IsClassId(GCommand::kClassId);
}

} // namespace

// --- Making and destroying ------------------------------------------------------------------

GCommandCompositeOnDisk::GCommandCompositeOnDisk() = default;

GCommandCompositeOnDisk::GCommandCompositeOnDisk(const KvWString& name, uint32_t option,
                                                 uint32_t key, Journal journal)
    : GCommand(key), store_(name, option, key, journal) {}

GCommandCompositeOnDisk::GCommandCompositeOnDisk(const KvWString& name, MPersistentObject* body,
                                                 uint32_t option, uint32_t key)
    : GCommand(body, key), store_(name, option, key) {}

GCommandCompositeOnDisk::GCommandCompositeOnDisk(const GCommandCompositeOnDisk& other)
    : GCommand(other), store_(other.store_) {}

GCommandCompositeOnDisk::~GCommandCompositeOnDisk() = default;

// --- Stored form ----------------------------------------------------------------------------

void GCommandCompositeOnDisk::Save(MFieldWriter out) const {
    out.WriteBase<GCommand>(*this).Version(kVersion).PutObject(&store_);
}

void GCommandCompositeOnDisk::Restore(MFieldReader in) {
    if (in.ReadBase<GCommand>(*this).Version(kVersion))
        in.GetInto(store_);
}

bool GCommandCompositeOnDisk::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const auto* spool = dynamic_cast<const GCommandCompositeOnDisk*>(other);
    return spool && spool->classId() == classId() && GCommand::IsSameContents(other) &&
           store_.IsSameContents(&spool->store_);
}

// --- Members ----------------------------------------------------------------------------------

void GCommandCompositeOnDisk::AddChild(MPersistentObject* object) {
    const GCountedPtr held(object);
    AddChildRef(held);
}

void GCommandCompositeOnDisk::AddChildRef(const GCountedPtr& reference) {
    if (IsCommand(reference.Get()))
        store_.AddChildRef(reference);
}

BOOL GCommandCompositeOnDisk::Append(const GCountedPtr& command) {
    if (!IsCommand(command.Get()))
        return 0;
    store_.AddChildRef(command);
    return 1;
}

GCountedPtr& GCommandCompositeOnDisk::LoadEqualRef(GCountedPtr& out,
                                                   const MPersistentObject* object) {
    return store_.LoadEqualRef(out, object);
}

GCountedPtr& GCommandCompositeOnDisk::LoadByKeyRef(GCountedPtr& out, uint32_t key) {
    return store_.LoadByKeyRef(out, key);
}

GCountedPtr& GCommandCompositeOnDisk::LoadByClassIdRef(GCountedPtr& out, KvClassId id) {
    return store_.LoadByClassIdRef(out, id);
}

bool GCommandCompositeOnDisk::ReplaceChildByKeyRef(uint32_t key, const GCountedPtr& reference) {
    return store_.ReplaceChildByKeyRef(key, reference);
}

bool GCommandCompositeOnDisk::ReplaceChildByClassIdRef(KvClassId id, const GCountedPtr& reference) {
    return store_.ReplaceChildByClassIdRef(id, reference);
}

bool GCommandCompositeOnDisk::ReplaceEqualChildRef(const MPersistentObject* object,
                                                   const GCountedPtr& reference) {
    return store_.ReplaceEqualChildRef(object, reference);
}

GCountedPtr& GCommandCompositeOnDisk::FindByKeyRef(GCountedPtr& out, uint32_t key) {
    return store_.FindByKeyRef(out, key);
}

GCountedPtr& GCommandCompositeOnDisk::FindByClassIdRef(GCountedPtr& out, KvClassId id) {
    return store_.FindByClassIdRef(out, id);
}

GCountedPtr& GCommandCompositeOnDisk::FindEqualRef(GCountedPtr& out,
                                                   const MPersistentObject* other) {
    return store_.FindEqualRef(out, other);
}

MPersistentObject* GCommandCompositeOnDisk::AsComposite() { return store_.AsComposite(); }

uint32_t GCommandCompositeOnDisk::ChildCount() const { return store_.ChildCount(); }

uint32_t GCommandCompositeOnDisk::TreeSize() const { return store_.TreeSize(); }

GCountedPtr GCommandCompositeOnDisk::ReadFailure() {
    if (!IsBad())
        return {};
    return Unreadable(store_.FileFailure(), store_.Name());
}

MChildIterator* GCommandCompositeOnDisk::NewChildIterator() {
    return new SpoolIterator(store_, RegisterFontFile());
}

// --- The body in the store --------------------------------------------------------------------

void GCommandCompositeOnDisk::SetBodyRef(GCountedPtr& reference) {
    GCountedPtr old;
    store_.LoadByKeyRef(old, keys::kStoredBody);
    if (!reference)
        return;
    reference->SetKey(keys::kStoredBody);
    store_.AddChildRef(reference);
}

GCountedPtr& GCommandCompositeOnDisk::NewBodyRef(GCountedPtr& out) const {
    return store_.LoadByKeyRef(out, keys::kStoredBody);
}

WORD GCommandCompositeOnDisk::Apply(GCommandVisitor*) { return 0; }

// --- The job's font file ----------------------------------------------------------------------

bool GCommandCompositeOnDisk::ParseBuilderId(const KvCString& text, DWORD& id) {
    if (text.length() == 0)
        return false;
    uint64_t value = 0;
    for (uint32_t i = 0; i < text.length(); ++i) {
        const char c = text.data()[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * 16 + uint64_t(digit);
        if (value > 0xFFFFFFFFu)
            return false;
    }
    id = DWORD(value);
    return true;
}

KvFileFailure GCommandCompositeOnDisk::RegisterFontFile() {
    MPersistentObject* body = GetBody();
    if (!body)
        return {};
    const auto* fontFile =
        dynamic_cast<const GStringAttribute*>(body->FindByKey(keys::kSpoolFontFile));
    const auto* builderId =
        dynamic_cast<const GStringAttribute*>(body->FindByKey(keys::kSpoolBuilderId));
    if (!fontFile || !builderId || fontFile->GetValue().length() == 0)
        return {};
    const GPageStoreLock::Hold hold;
    DWORD id = 0;
    if (!ParseBuilderId(builderId->GetValue(), id))
        return {};
    // The font file lies beside the spool; a name elsewhere is none the job wrote.
    if (!MStoreFolder::SameFolder(MStoreFolder::FileName(fontFile->GetValue()),
                                  MStoreFolder::FileName(store_.Name())))
        return {};
    GJobCommandBuilder* builder = GJobCommandBuilder::FindById(id);
    GFontDatabase* database = builder ? builder->GetFontDatabase() : nullptr;
    if (!database || database->LoadFromFile(Widened(fontFile->GetValue())))
        return {};
    return database->ReadFailure();
}
