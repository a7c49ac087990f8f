/*
 * Holds a text font and a value for one download-face command. The font is owned: a copy
 * duplicates it and the destructor deletes it. Before any write, and when the command takes over
 * borrowed data, the font prepares its download. Restoring replaces the font and value only when
 * both were read in full.
 */
#include "fonts/GDownloadFace.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <memory>

KV_REGISTER_CLASS(GDownloadFace);

GDownloadFace::GDownloadFace() = default;

GDownloadFace::GDownloadFace(GTextFont* font, LONG value) : font_(font), value_(value) {}

// Each command deletes its own font on destruction, so a copy that held the same pointer would
// lead to the font being deleted twice.
GDownloadFace::GDownloadFace(const GDownloadFace& other)
    : GCommand(other),
      font_(other.font_ ? static_cast<GTextFont*>(other.font_->duplicate()) : nullptr),
      value_(other.value_) {}

GDownloadFace::~GDownloadFace() { delete font_; }

void GDownloadFace::SetFont(GTextFont* font) {
    // Passing the font already held must not delete it, or the command would keep a dangling
    // pointer.
    if (font == font_)
        return;
    delete font_;
    font_ = font;
}

BOOL GDownloadFace::AttachFont(GTextFont* font) {
    font_ = font;
    return 1;
}

BOOL GDownloadFace::SetFaceNumber(SHORT number) {
    faceNumber_ = number;
    return 1;
}

BOOL GDownloadFace::SetFaceName(const char* name) {
    size_t n = 0;
    // At most kLongestFaceName characters are copied, and the array has one slot more, so the zero
    // fits even at the limit. For example, a 200-character name keeps 128 characters and then the
    // zero.
    while (name && n < kLongestFaceName && name[n] != '\0') {
        faceName_[n] = name[n];
        ++n;
    }
    faceName_[n] = '\0';
    return 1;
}

BOOL GDownloadFace::SetDriverValue(LONG value) {
    driverValue_ = value;
    return 1;
}

void GDownloadFace::PrepareFont() const {
    if (font_)
        font_->PrepareDownload(font_->Kind() == 1 ? 1 : 2, value_);
}

void GDownloadFace::OwnBorrowedData() {
    GCommand::OwnBorrowedData();
    PrepareFont();
}

WORD GDownloadFace::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitDownloadFace(this) : 0;
}

bool GDownloadFace::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GDownloadFace* same = SameClass(*this, other);
    if (!same || value_ != same->value_)
        return false;
    if (font_ == same->font_)
        return true;
    return font_ && same->font_ && font_->IsSameContents(same->font_);
}

void GDownloadFace::writeFieldsToStream(KvVirtualOutputStream& stream) const {
    PrepareFont();
    Save(stream);
}

void GDownloadFace::writeFieldsToFile(KvBinaryFile& file) const {
    PrepareFont();
    Save(file);
}

void GDownloadFace::Save(MFieldWriter out) const {
    out.WriteBase<GCommand>(*this).Version(kVersion).PutObject(font_).PutLong(value_);
}

void GDownloadFace::Restore(MFieldReader in) {
    if (!in.ReadBase<GCommand>(*this).Version(kVersion))
        return;
    GTextFont* font = nullptr;
    LONG value = 0;
    const bool whole = in.GetOwnedAs<GTextFont>(font) && in.GetLong(value);
    // The font goes into a unique_ptr before the check, so a font that was read while the value
    // then failed is deleted rather than leaked.
    std::unique_ptr<GTextFont> read(font);
    if (!whole)
        return;
    delete font_;
    font_ = read.release();
    value_ = value;
}
