/*
 * Implements the handle side of a shared font body. Take and Let count the handles holding a body
 * in its references_. The last Let either gives the body back to the owner's font database or
 * deletes it. Saving enters the body into that database, and Restore looks it up there by entry id
 * and stamp. Ownership is thus split between references_ for handles and the database entry's use
 * count. HeldByDatabase and Restore lower the entry's use count after a lookup, so the handles
 * together keep one share of it.
 */
#include "fonts/GTextFont.h"

#include "fonts/ftdtabse.h"
#include "graphics/GJobCommandBuilder.h"
#include "persist/MFieldIO.h"

namespace {

const KvCString& EmptyName() {
    // A static empty name lets Name return a reference when there is no body.
    static const KvCString empty;
    return empty;
}

GFontDatabase* DatabaseOf(GJobCommandBuilder* owner) {
    return owner ? owner->GetFontDatabase() : nullptr;
}

} // namespace

GTextFont::GTextFont(GTextFontBody* body, GJobCommandBuilder* owner) : owner_(owner) { Take(body); }

GTextFont::GTextFont(const GTextFont& other) : MPersistentObject(other), owner_(other.owner_) {
    Take(other.body_);
}

GTextFont::~GTextFont() { Let(); }

void GTextFont::Take(GTextFontBody* body) {
    body_ = body;
    // references_ counts handles only; the database's share lives in the entry's use count.
    if (body_)
        ++body_->references_;
}

GTextFontBody* GTextFont::HeldByDatabase() const {
    GFontDatabase* database = DatabaseOf(owner_);
    if (!body_ || !database || !database->ContainsEntry(body_->EntryId()))
        return nullptr;
    GFontEntry* entry = database->FindEntry(body_->EntryId(), 0);
    // Lowering the count after the lookup leaves the entry's use count as it was before the
    // question was asked.
    if (entry)
        entry->SetUseCount(SHORT(entry->UseCount() - 1));
    // An entry that is not a text font body answers null, so it never matches this body.
    return dynamic_cast<GTextFontBody*>(entry);
}

void GTextFont::Let() {
    GTextFontBody* body = body_;
    if (!body)
        return;
    if (--body->references_ == 0) {
        // The handles' share of a body the database holds goes back to it, which deletes the
        // body when nobody else uses it.
        if (HeldByDatabase() == body)
            DatabaseOf(owner_)->ReleaseEntry(body->EntryId());
        else
            delete body;
    } else {
        // Other handles still hold the body, so only its font handle is cleared.
        body->SetFontHandle(0);
    }
    body_ = nullptr;
}

GJobCommandBuilder* GTextFont::SetOwner(GJobCommandBuilder* owner) {
    GJobCommandBuilder* before = owner_;
    owner_ = owner;
    return before;
}

bool GTextFont::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    // dynamic_cast accepts any class derived from GTextFont, so handles of two different driver
    // font classes are compared by their bodies.
    const auto* font = dynamic_cast<const GTextFont*>(other);
    if (!font || !MPersistentObject::IsSameContents(other))
        return false;
    if (body_ == font->body_)
        return true;
    return body_ && font->body_ && body_->IsSameContents(font->body_);
}

GTextFontCache* GTextFont::CacheObject() const { return body_ ? body_->CacheObject() : nullptr; }

// Without a body nothing could own the cache, so it is deleted here; ownership leaves the caller
// in every case.
void GTextFont::SetCacheObject(GTextFontCache* cache) {
    if (body_)
        body_->SetCacheObject(cache);
    else
        delete cache;
}

GTextFontCache* GTextFont::TakeCacheObject() { return body_ ? body_->TakeCacheObject() : nullptr; }

BOOL GTextFont::PrepareAndQuery(const GTextString* text, LONG mode) {
    if (!body_)
        return 0;
    // A prepared body answers 1 without Query, so the request reaches the body only on the call
    // that prepares it.
    if (body_->IsPrepared())
        return 1;
    // Only a result of exactly 1 from Prepare counts as success.
    if (body_->Prepare() != 1)
        return 0;
    return body_->Query(text, mode);
}

BOOL GTextFont::PrepareDownload(LONG mode, LONG value) {
    if (!body_)
        return 0;
    if (body_->IsPrepared())
        return 1;
    if (body_->Prepare() != 1)
        return 0;
    return body_->PrepareDownload(mode, value);
}

const GTextMetrics* GTextFont::Metrics() const { return body_ ? &body_->Metrics() : nullptr; }
SHORT GTextFont::Height() const { return body_ ? body_->Metrics().height : SHORT(0); }
WORD GTextFont::FirstChar() const { return body_ ? body_->Metrics().firstChar : WORD(0); }
WORD GTextFont::LastChar() const { return body_ ? body_->Metrics().lastChar : WORD(0); }
WORD GTextFont::DefaultChar() const { return body_ ? body_->Metrics().defaultChar : WORD(0); }
SHORT GTextFont::BreakChar() const { return body_ ? body_->Metrics().breakChar : SHORT(0); }
const KvCString& GTextFont::Name() const { return body_ ? body_->Name() : EmptyName(); }
LONG GTextFont::NameValue() const { return body_ ? body_->NameValue() : 0; }
SHORT GTextFont::Word() const { return body_ ? body_->Word() : SHORT(0); }
GAngle GTextFont::Escapement() const { return body_ ? body_->Angles().escapement : GAngle(); }
GAngle GTextFont::Orientation() const { return body_ ? body_->Angles().orientation : GAngle(); }
GAngle GTextFont::ThirdAngle() const { return body_ ? body_->Angles().third : GAngle(); }
const GTextAngleBlock* GTextFont::Angles() const { return body_ ? &body_->Angles() : nullptr; }

BOOL GTextFont::Widths(WORD first, WORD last, GShortTable& widths) {
    return body_ ? body_->Widths(first, last, widths) : 0;
}

BOOL GTextFont::Width(WORD code, SHORT& width) { return body_ ? body_->Width(code, width) : 0; }

WORD GTextFont::MarkUsed(const GTextString& text) { return body_ ? body_->MarkUsed(text) : 0; }

BOOL GTextFont::WalkUsed() { return body_ ? body_->WalkUsed() : 0; }

DWORD GTextFont::GlyphQuery(DWORD a, DWORD b) { return body_ ? body_->GlyphQuery(a, b) : 0; }

DWORD GTextFont::GlyphDataQuery(DWORD a, DWORD b) {
    return body_ ? body_->GlyphDataQuery(a, b) : 0;
}

SHORT GTextFont::DriverWord() const { return body_ ? body_->DriverWord() : SHORT(0); }
LONG GTextFont::DriverLong() const { return body_ ? body_->DriverLong() : 0; }

void GTextFont::writeFieldsToStream(KvVirtualOutputStream& stream) const {
    Save(stream);
    // Save runs first and writes the body's entry id; EnterBody then puts the body where Restore
    // looks for that id.
    EnterBody();
}

void GTextFont::writeFieldsToFile(KvBinaryFile& file) const {
    Save(file);
    EnterBody();
}

void GTextFont::EnterBody() const {
    GFontDatabase* database = DatabaseOf(owner_);
    if (!body_ || !database)
        return;
    if (!database->ContainsEntry(body_->EntryId())) {
        // The database's share, and the handles' share while they hold the body.
        database->AddEntry(body_);
        database->FindEntry(body_->EntryId(), 0);
    }
    // The saved flag is set only when the database's entry under the id is this very body; another
    // body under the same id is left unmarked.
    if (HeldByDatabase() == body_)
        body_->SetSavedFlag(true);
}

void GTextFont::Save(MFieldWriter out) const {
    // Without an owner or a body, the ids and the stamp are written as 0.
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutULong(owner_ ? owner_->GetObjectId() : 0)
        .PutLong(DriverLong())
        .PutULong(body_ ? body_->EntryId() : 0)
        .PutULong(body_ ? body_->Stamp() : 0);
}

void GTextFont::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    ULONG ownerId = 0;
    LONG value = 0;
    ULONG id = 0;
    ULONG stamp = 0;
    // All four fields are read before anything changes, so a short stream leaves the handle as it
    // was.
    if (!(in.GetULong(ownerId) && in.GetLong(value) && in.GetULong(id) && in.GetULong(stamp)))
        return;
    // The old body is let go first; when the lookup below finds no body, the handle ends with
    // none.
    Let();
    owner_ = GJobCommandBuilder::FindById(ownerId);
    GFontDatabase* database = DatabaseOf(owner_);
    GFontEntry* entry = database ? database->FindEntry(id, stamp) : nullptr;
    auto* body = dynamic_cast<GTextFontBody*>(entry);
    // The handles' share is taken once: a body other handles hold has it already.
    if (entry && (!body || body->references_ != 0))
        entry->SetUseCount(SHORT(entry->UseCount() - 1));
    // Take raises references_, so only the first handle to restore a body keeps the lookup's
    // count, and later restores undo theirs.
    Take(body);
}
