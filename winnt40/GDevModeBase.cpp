/*
 * Keeps the driver's settings record: a fixed-size record buffer (the public part, then the
 * private header and a compressed settings area) and, beside it, an optional settings model. The
 * model is written either as a tagged tree or in the class library's form, and TreeMode chooses
 * which once from the owner's configuration. StoreModel serialises and compresses the model into a
 * copy of the record and commits that copy only when every step succeeds; UncompressModel, Inflate
 * and ReadInflated run the same path backwards. Errors raised while saving or restoring are
 * counted for each thread, so the caller sees a failed operation. SettingsReadFailure tries each
 * inflation and reading form in turn to tell whether stored settings give any model at all.
 */
#include "winnt40/GDevModeBase.h"

#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/ModelKeys.h"
#include "persist/GLzwCodec.h"
#include "persist/GStreamCompressor.h"
#include "persist/model/GSettingsTreeSource.h"
#include "persist/model/GStreamHolder.h"
#include "winnt40/GDevModeOwner.h"
#include "winnt40/GRecordView.h"
#include "winnt40/SettingsLookup.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

// An output that takes at most its buffer's size: a write beyond it fails the stream, so
// that no record inflates to more than a model may take.
class LimitedOutput : public std::streambuf {
public:
    // The put area is exactly size bytes and overflow is not overridden, so the first byte past
    // the end makes the base overflow return eof and fails the ostream.
    LimitedOutput(char* buffer, size_t size) { setp(buffer, buffer + size); }
    // Counts the bytes put since the start of the buffer, which is the inflated length.
    size_t Written() const { return size_t(pptr() - pbase()); }
};

// The errors of saving or restoring a model are failures of that one operation; none
// reaches the process-wide handler, whose default ends the process.
thread_local uint32_t tModelErrors = 0;
// Only counts the error; callers compare the count before and after their call to learn whether
// that one operation failed.
void NoteModelError(const KvError&) { ++tModelErrors; }

} // namespace

GDevModeBase::GDevModeBase(GDevModeOwner* owner) : owner_(owner), record_(new Record{}) {
    ClearRecord();
}

// Zeroes the whole record, public and private, then writes this driver's record size, header size,
// format and version. The driver tag stays zero until SetOwner writes it.
void GDevModeBase::ClearRecord() {
    *record_ = Record{};
    PutPrivateWord(kRecordSizeOffset, WORD(kRecordSize));
    PutPrivateWord(kHeaderSizeOffset, WORD(kPrivateHeaderSize));
    PutPrivateWord(kFormatOffset, kFormat);
    PutPrivateWord(kVersionOffset, kVersion);
}

// Deep copy: the record is duplicated and the model cloned, so the two objects share only the
// owner.
GDevModeBase::GDevModeBase(const GDevModeBase& other)
    : owner_(other.owner_), record_(new Record(*other.record_)),
      loadedFromPrinter_(other.loadedFromPrinter_), treeMode_(other.treeMode_),
      model_(other.model_ ? other.model_->CloneTree() : nullptr) {}

GDevModeBase::~GDevModeBase() { codec_.Release(); }

// A null owner leaves the current tag as it is; otherwise the tag is rebuilt from the owner's
// driver name and written only when it differs.
BOOL GDevModeBase::SetOwner(GDevModeOwner* owner) {
    owner_ = owner;
    if (owner_) {
        BYTE tag[kDriverTagSize];
        MakeDriverTag(tag);
        if (std::memcmp(tag, Bytes() + kDriverTagOffset, kDriverTagSize) != 0)
            std::memcpy(Bytes() + kDriverTagOffset, tag, kDriverTagSize);
    }
    return 1;
}

// Zeroes the tag's last byte first, because MakeDriverTag fills every byte of a long name. The
// caller's buffer must take kRecordSize bytes, private part included.
BOOL GDevModeBase::WriteRecord(DEVMODEW* out) {
    if (!out)
        return 0;
    Bytes()[kDriverTagOffset + kDriverTagSize - 1] = 0;
    std::memcpy(out, record_.get(), kRecordSize);
    return 1;
}

// Self-assignment skips the copy but still terminates the tag.
BOOL GDevModeBase::AssignFrom(const GDevModeBase& other) {
    if (&other != this)
        *record_ = *other.record_;
    Bytes()[kDriverTagOffset + kDriverTagSize - 1] = 0;
    return 1;
}

// With a model given, a clone is stored; with null, the model already held is written again.
// Returns 0 when neither exists.
BOOL GDevModeBase::StoreModel(const MPersistentObject* model) {
    std::unique_ptr<MPersistentObject> copy(model ? model->CloneTree() : nullptr);
    MPersistentObject* settings = copy ? copy.get() : model_.get();
    if (!settings)
        return 0;
    // The record changes only when the model was stored whole: a record whose public part
    // says other than its private part would restore settings nobody chose.
    Record updated = *record_;
    BYTE* bytes = reinterpret_cast<BYTE*>(&updated);
    const BOOL converted = ModelToPublic(settings, &updated.publicPart);
    if (!converted)
        return converted;
    ::PutRecordWord(bytes, kFormatOffset, kFormat);
    ::PutRecordWord(bytes, kVersionOffset, kVersion);
    const WORD length = CompressModel(bytes, settings);
    if (length == 0)
        return 0;
    ::PutRecordWord(bytes, kLengthOffset, length);
    *record_ = updated;
    // The held model is replaced only after the record is committed, so a failure leaves both the
    // record and the model unchanged.
    if (copy)
        model_ = std::move(copy);
    return 1;
}

// Stops at the first zero or at CCHDEVICENAME, so an unterminated name yields all of its
// characters and no read goes past the field.
KvWString GDevModeBase::GetDeviceName() const {
    const WCHAR* name = GetBuffer()->dmDeviceName;
    uint32_t n = 0;
    while (n < CCHDEVICENAME && name[n] != 0)
        ++n;
    return KvWString(name, n);
}

KvCString GDevModeBase::GetDriverTag() const {
    const char* tag = reinterpret_cast<const char*>(Bytes() + kDriverTagOffset);
    uint32_t n = 0;
    while (n < kDriverTagSize && tag[n] != 0)
        ++n;
    return KvCString(tag, n);
}

// 0 when no model is held, as ValueOr's fallback.
SHORT GDevModeBase::GetResolutionX() const { return ValueOr(model_.get(), keys::kResolutionX, 0); }

SHORT GDevModeBase::GetResolutionY() const { return ValueOr(model_.get(), keys::kResolutionY, 0); }

// Returns the compressed length, which is at most kDataCapacity and so fits a WORD, or 0 on any
// failure. A zero return leaves earlier bytes in the data area, so callers must discard the
// record.
WORD GDevModeBase::CompressModel(BYTE* record, MPersistentObject* model) {
    if (!record || !model)
        return 0;
    const bool tree = TreeMode();
    // On the stack: a block of this size taken from the heap makes the allocator gather up
    // the small blocks that the trees just freed, on every record.
    char serialised[kModelBufferSize];
    size_t length = 0;
    {
        GOutputStreamHolder holder(serialised, kModelBufferSize, StreamKind(tree));
        KvVirtualOutputStream* stream = holder.Stream();
        if (!stream)
            return 0;
        bool whole = true;
        if (tree) {
            whole = codec_.WriteTree(model, *stream, holder, 0) == 1;
        } else {
            // The class-library save gives no result of its own, so only the error count shows
            // whether it wrote the whole model.
            const uint32_t errorsBefore = tModelErrors;
            KvThreadErrorScope errors(NoteModelError);
            KvSaveObjectToStream(*stream, model);
            whole = tModelErrors == errorsBefore;
        }
        stream->flush();
        const int64_t written = holder.Position();
        // An incomplete tree, a stream that overflowed kModelBufferSize, or an empty stream all
        // fail here, before anything is compressed.
        if (!whole || !stream->good() || written <= 0)
            return 0;
        length = size_t(written);
    }
    const size_t packed =
        GStreamCompressor::CompressBytes(serialised, length, record + kDataOffset, kDataCapacity);
    if (packed == 0)
        return 0;
    // What an earlier, longer model left behind goes, so that equal models make equal records.
    std::memset(record + kDataOffset + packed, 0, kDataCapacity - packed);
    return WORD(packed);
}

// Returns null when the capacity word is 0, there is no data, the length is 0, or the data's first
// byte is 0. The kNoTree flag forces the class-library form. The caller owns the model returned.
MPersistentObject* GDevModeBase::UncompressModel(const DEVMODEW* record, DWORD flags) {
    const bool tree = TreeMode() && !(flags & kNoTree);
    const GRecordView view(record);
    const BYTE* data = nullptr;
    WORD length = 0;
    if (GetPrivateWord(kCapacityOffset) == 0 || !view.Data(data, length) || length == 0 ||
        data[0] == 0)
        return nullptr;

    // On the stack, as CompressModel's buffer is.
    char inflated[kModelBufferSize];
    size_t inflatedLength = 0;
    if (!Inflate(data, length, flags, inflated, inflatedLength))
        return nullptr;
    return ReadInflated(inflated, inflatedLength, tree, codec_,
                        tree ? &owner_->GetTreeSource() : nullptr);
}

// A tree is read only when a source is given; otherwise the class-library form is read. The caller
// owns the result.
MPersistentObject* GDevModeBase::ReadInflated(const char* inflated, size_t length, bool tree,
                                              GSettingsTreeCodec& codec,
                                              GSettingsTreeSource* source) {
    tree = tree && source;
    GInputStreamHolder holder(inflated, DWORD(length), StreamKind(tree));
    KvVirtualInputStream* stream = holder.Stream();
    if (!stream)
        return nullptr;
    if (tree)
        return codec.ReadTree(*stream, holder, *source, 0);

    // The class library's form may name any class: only the model's data classes are made,
    // and only an attribute composite is a model.
    const uint32_t errorsBefore = tModelErrors;
    KvThreadErrorScope errors(NoteModelError);
    KvRestoreClassFilter classes(KvIsDataClass);
    KvCollectable* read = nullptr;
    const bool whole = KvRestoreObjectFromStream(*stream, read) && tModelErrors == errorsBefore;
    auto* model = dynamic_cast<MPersistentObject*>(read);
    // Anything that read only in part, or that is not an attribute composite, is deleted here, so
    // a model is never returned half-read.
    if (!whole || !MClassCast<GAttributeComposite>(model)) {
        delete read;
        return nullptr;
    }
    return model;
}

// Returns an empty string when the settings give a model, and sets span to the bytes the
// successful inflation consumed. The default compressor is tried first, reading its output as a
// tree and then in class form; LZW is tried second, in class form only. For example, data that
// only LZW decodes fails the first Inflate, succeeds the second, and span takes that consumed
// count.
std::string GDevModeBase::SettingsReadFailure(const BYTE* data, WORD length, size_t& span) {
    span = 0;
    // The printer's model leads a tree's reading, but whether a tree comes out at all does
    // not depend on it (only on the stream's lead-in and root): an empty one stands for it.
    class NoModel : public GSettingsTreeSource {
    public:
        MPersistentObject* GetSettingsTree() override { return new GAttributeComposite(); }
        GConfiguration* GetConfiguration() override { return nullptr; }
    } noModel;
    GSettingsTreeCodec codec;
    const auto reads = [&](const char* inflated, size_t inflatedLength, bool tree) {
        const std::unique_ptr<MPersistentObject> model(
            ReadInflated(inflated, inflatedLength, tree, codec, &noModel));
        return model != nullptr;
    };
    char inflated[kModelBufferSize];
    size_t inflatedLength = 0;
    size_t consumed = 0;
    bool inflates = false;
    if (Inflate(data, length, 0, inflated, inflatedLength, consumed)) {
        inflates = true;
        if (reads(inflated, inflatedLength, true) || reads(inflated, inflatedLength, false)) {
            span = consumed;
            return {};
        }
    }
    if (Inflate(data, length, kLzw, inflated, inflatedLength, consumed)) {
        inflates = true;
        if (reads(inflated, inflatedLength, false)) {
            span = consumed;
            return {};
        }
    }
    // The message tells undecodable bytes apart from bytes that decode into nothing readable.
    return inflates ? "they inflate, but into no settings the driver reads" : "they do not inflate";
}

bool GDevModeBase::Inflate(const BYTE* data, WORD length, DWORD flags, char* inflated,
                           size_t& inflatedLength) {
    size_t consumed = 0;
    return Inflate(data, length, flags, inflated, inflatedLength, consumed);
}

// Without kLzw, the stream compressor is used; with it, LZW decodes into a LimitedOutput, so
// output longer than kModelBufferSize fails instead of overrunning the stack buffer.
bool GDevModeBase::Inflate(const BYTE* data, WORD length, DWORD flags, char* inflated,
                           size_t& inflatedLength, size_t& consumed) {
    if (!(flags & kLzw))
        return GStreamCompressor::UncompressBytes(data, length, inflated, kModelBufferSize,
                                                  inflatedLength, consumed);
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), length));
    LimitedOutput buffer(inflated, kModelBufferSize);
    std::ostream output(&buffer);
    if (!GLzwCodec().Decode(input, output, consumed) || !output)
        return false;
    inflatedLength = buffer.Written();
    return true;
}

// Only the kPublicSize public bytes move; the private part is left untouched on both sides.
BOOL GDevModeBase::CopyPublicOut(DEVMODEW* out) const {
    if (!out)
        return 0;
    std::memcpy(out, GetBuffer(), kPublicSize);
    return 1;
}

BOOL GDevModeBase::CopyPublicIn(const DEVMODEW* in) {
    if (!in)
        return 0;
    std::memcpy(GetBuffer(), in, kPublicSize);
    return 1;
}

DWORD GDevModeBase::GetDocumentStamp() const {
    return GetRecordDword(Bytes(), kDocumentStampOffset);
}

void GDevModeBase::SetDocumentStamp(DWORD stamp) {
    PutRecordDword(Bytes(), kDocumentStampOffset, stamp);
}

void GDevModeBase::GetTimeZoneStamp(SHORT& stamp) const {
    stamp = SHORT(GetPrivateWord(kTimeZoneStampOffset));
}

SHORT GDevModeBase::SetTimeZoneStamp(SHORT stamp) {
    PutPrivateWord(kTimeZoneStampOffset, WORD(stamp));
    return stamp;
}

WORD GDevModeBase::GetPrivateWord(size_t offset) const { return ::GetRecordWord(Bytes(), offset); }

void GDevModeBase::PutPrivateWord(size_t offset, WORD value) {
    ::PutRecordWord(Bytes(), offset, value);
}

void GDevModeBase::HoldModel(std::unique_ptr<MPersistentObject> model) {
    model_ = std::move(model);
}

// A negative value means not yet known. Zero is stored before the lookup, and only the value 1
// selects trees. The answer is cached even when there was no owner or configuration to read.
bool GDevModeBase::TreeMode() {
    if (treeMode_ < 0) {
        treeMode_ = 0;
        MPersistentObject* configuration = owner_ ? owner_->GetConfiguration() : nullptr;
        MPersistentObject* settings =
            configuration ? configuration->FindByKey(keys::kSettingsTemplate) : nullptr;
        MPersistentObject* section =
            settings ? settings->FindByKey(keys::kWatermarkSection) : nullptr;
        treeMode_ = ValueOr(section, keys::kTaggedTree, 0);
    }
    return treeMode_ == 1;
}

void GDevModeBase::MakeDriverTag(BYTE (&tag)[kDriverTagSize]) const {
    MakeDriverTag(owner_ ? owner_->GetDriverName() : KvWString(), tag);
}

// Each wide character is narrowed to its low byte. A name of kDriverTagSize characters or more
// fills every byte with no terminating zero, which WriteRecord and AssignFrom then supply by
// zeroing the last byte.
void GDevModeBase::MakeDriverTag(const KvWString& driverName, BYTE (&tag)[kDriverTagSize]) {
    std::memset(tag, 0, kDriverTagSize);
    const uint32_t n = std::min<uint32_t>(driverName.length(), kDriverTagSize);
    for (uint32_t i = 0; i < n; ++i)
        tag[i] = BYTE(driverName[i]);
}

// Copies at most 31 characters, so field[31] is always 0 and longer text is cut short.
void GDevModeBase::PutName(WCHAR (&field)[32], const KvWString& text) {
    std::fill(std::begin(field), std::end(field), WCHAR(0));
    const uint32_t n = std::min<uint32_t>(text.length(), 31);
    for (uint32_t i = 0; i < n; ++i)
        field[i] = text[i];
}
