// The settings record object: the 1,172-byte settings record that this driver hands to
// applications and takes back from them, and the settings model it was built from or read
// into. The record is the operating system's public part (DEVMODEW, 220 bytes) followed by
// the driver's private part of 952 bytes:
//
//   220 u16  record size 1,172          256 u32  document stamp
//   222 u16  private header size 46     260 i16  time-zone stamp (minutes)
//   224 32   driver tag: the driver's   262 u16  format 4
//            name, one byte per         264 u16  version 50
//            character, zero-padded     266 u16  compressed length (0: no model)
//                                       268 u16  data capacity 902
//                                       270 902  the settings model, serialised into at
//                                                most 4,096 bytes and compressed with zlib
//
// The model is serialised as a tagged settings tree (16-bit fields) when the printer's
// configuration asks for it (attribute 940 in 366 in 359 is 1), else with the class
// library's object persistence. All integers are little-endian.
//
// GDevModeBase holds the record and the model and stores the model into the record and reads
// it back; GDevModeRecord (winnt40/GDevModeRecord.h) converts between the public fields and
// the model, and GDevMode (winnt40/GDevMode.h) is the driver's record with its validation.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "persist/model/GSettingsTreeCodec.h"
#include "platform/kernel/WinTypes.h"
#include "platform/store/Spooler.h"

#include <cstddef>
#include <memory>
#include <string>

class GDevModeOwner;
class GSettingsTreeSource;
class MPersistentObject;

class GDevModeBase {
public:
    // Sizes.
    static constexpr DWORD kRecordSize = 1172;
    static constexpr DWORD kPublicSize = sizeof(DEVMODEW);
    static constexpr DWORD kPrivateHeaderSize = 46;
    static constexpr DWORD kPrivateDataSize = 906;
    static constexpr DWORD kDriverExtra = kPrivateHeaderSize + kPrivateDataSize;
    static constexpr WORD kDataCapacity = 902;
    static constexpr DWORD kDriverTagSize = 32;
    // What the model may take serialised, before compression.
    static constexpr DWORD kModelBufferSize = 4096;
    // The private part's fields.
    static constexpr size_t kRecordSizeOffset = 220;
    static constexpr size_t kHeaderSizeOffset = 222;
    static constexpr size_t kDriverTagOffset = 224;
    static constexpr size_t kDocumentStampOffset = 256;
    static constexpr size_t kTimeZoneStampOffset = 260;
    static constexpr size_t kFormatOffset = 262;
    static constexpr size_t kVersionOffset = 264;
    static constexpr size_t kLengthOffset = 266;
    static constexpr size_t kCapacityOffset = 268;
    static constexpr size_t kDataOffset = 270;
    static constexpr WORD kFormat = 4;
    static constexpr WORD kVersion = 50;
    static constexpr WORD kDriverVersion = 24;
    // What starts the minimal private header (GDevModeRecord::StampMinimalHeader), which
    // carries no settings.
    static constexpr char kMinimalSignature[4] = {'Q', 'T', 'Q', 'T'};
    // UncompressModel's flags: read the class library's form even in tagged-tree mode, and
    // decode the older LZW form instead of zlib.
    static constexpr DWORD kNoTree = 1;
    static constexpr DWORD kLzw = 4;

    GDevModeBase& operator=(const GDevModeBase&) = delete;
    // Frees the record and deletes the model.
    virtual ~GDevModeBase();

    // Takes the owner and writes its driver name into the driver tag. 1.
    virtual BOOL SetOwner(GDevModeOwner* owner);
    // Copies the whole record into the caller's buffer of the record's size (the driver
    // tag's last byte 0, here and there). 0 for a null buffer, else 1.
    virtual BOOL WriteRecord(DEVMODEW* out);
    // Reads model and record from a record handed in. 0 for a null record, else 1.
    virtual BOOL LoadFromRecord(const DEVMODEW* record) = 0;
    // Copies the other object's record (not its model). 1.
    virtual BOOL AssignFrom(const GDevModeBase& other);
    // Holds a copy of the model given (null: keeps the model held), writes the public fields
    // from it and stores it compressed. 1 when all of it was done. When the model cannot be
    // stored (its serialisation or compressed form does not fit), record and model stay as
    // they were and the answer is 0.
    virtual BOOL StoreModel(const MPersistentObject* model);
    // The public fields from the settings, and the settings from the public fields that the
    // record's dmFields mark: 1.
    virtual BOOL ModelToPublic(MPersistentObject* settings, DEVMODEW* record) = 0;
    virtual BOOL PublicToModel(const DEVMODEW* record, MPersistentObject* settings) = 0;
    // dmDeviceName and the driver tag as text.
    KvWString GetDeviceName() const;
    KvCString GetDriverTag() const;
    virtual BOOL IsValid() = 0;
    // Whether a record handed in carries a private part of this driver that may be read.
    virtual BOOL MatchesPrivatePart(const DEVMODEW* record) = 0;

    DEVMODEW* GetBuffer() { return &record_->publicPart; }
    const DEVMODEW* GetBuffer() const { return &record_->publicPart; }
    // The model held, or null; the object keeps it.
    MPersistentObject* GetModel() const { return model_.get(); }
    static constexpr DWORD RecordSize() { return kRecordSize; }
    static constexpr DWORD PublicSize() { return kPublicSize; }
    static constexpr DWORD PrivateHeaderSize() { return kPrivateHeaderSize; }
    static constexpr DWORD PrivateDataSize() { return kPrivateDataSize; }
    static constexpr DWORD AllocationSize() { return kRecordSize; }
    // 1 when the record is the printer's stored default record.
    BOOL IsLoadedFromPrinter() const { return loadedFromPrinter_; }
    // Attributes 323 and 324 of the model held; 0 when absent.
    SHORT GetResolutionX() const;
    SHORT GetResolutionY() const;

    // Serialises the model and compresses it into the data area of the record (of the
    // record's size): the compressed length, or 0 when it does not fit, when nothing was
    // written to the record.
    WORD CompressModel(BYTE* record, MPersistentObject* model);
    // Reads the model stored in the record: a new tree the caller owns, or null when the
    // record holds none or it cannot be read. flags: kNoTree, kLzw.
    MPersistentObject* UncompressModel(const DEVMODEW* record, DWORD flags);
    // Why the settings of a record's data area (length bytes, the first not 0) give no model,
    // said for a person; empty when they give one, with span the bytes of them that the form
    // read takes (fewer than length when the data ends before it). They are tried as the
    // driver's readers try them, in their order: zlib's data as a settings tree, then as the
    // class library's form, then the older LZW form as the class library's form. Only whether
    // a model comes out is judged, not what the printer's model would keep of it.
    static std::string SettingsReadFailure(const BYTE* data, WORD length, size_t& span);
    // A driver's name in the driver tag's form: the low byte of each character, at most 32,
    // zero-padded.
    static void MakeDriverTag(const KvWString& driverName, BYTE (&tag)[kDriverTagSize]);

    // The 220 public bytes out and in: 0 for a null record, else 1.
    BOOL CopyPublicOut(DEVMODEW* out) const;
    BOOL CopyPublicIn(const DEVMODEW* in);

    // The stamps that the document events write.
    DWORD GetDocumentStamp() const;
    void SetDocumentStamp(DWORD stamp);
    void GetTimeZoneStamp(SHORT& stamp) const;
    SHORT SetTimeZoneStamp(SHORT stamp);

    // A 16-bit field of the private header.
    WORD GetPrivateWord(size_t offset) const;

protected:
    // A zeroed record with its private header (sizes, format, version; no model).
    explicit GDevModeBase(GDevModeOwner* owner);
    // The same owner, a copy of the record, and a copy of the model when there is one.
    GDevModeBase(const GDevModeBase& other);

    GDevModeOwner* Owner() const { return owner_; }
    // The record as a fresh object has it: zeros with the private header's sizes, format and
    // version.
    void ClearRecord();
    BYTE* Bytes() { return reinterpret_cast<BYTE*>(record_.get()); }
    const BYTE* Bytes() const { return reinterpret_cast<const BYTE*>(record_.get()); }
    void PutPrivateWord(size_t offset, WORD value);
    // Holds the model (deleting the one held).
    void HoldModel(std::unique_ptr<MPersistentObject> model);
    void SetLoadedFromPrinter(BOOL loaded) { loadedFromPrinter_ = loaded; }
    // Whether the model is stored as a tagged settings tree, read from the configuration on
    // first need.
    bool TreeMode();
    GSettingsTreeCodec& Codec() { return codec_; }
    // The owner's driver name in the tag's form (all zeros without an owner).
    void MakeDriverTag(BYTE (&tag)[kDriverTagSize]) const;
    // Writes text into a 32-unit name field, at most 31 units and a 0 after them.
    static void PutName(WCHAR (&field)[32], const KvWString& text);

    // The record, as one object so that its public part is a DEVMODEW of its own.
    struct Record {
        DEVMODEW publicPart;
        BYTE privatePart[kDriverExtra];
    };
    static_assert(sizeof(Record) == kRecordSize);

private:
    // The persistence stream a model is written in and read from: binary for the tagged
    // settings tree, portable text for the class library's form.
    static int StreamKind(bool tree) { return tree ? 1 : 0; }
    // The record's data inflated (zlib, or LZW with kLzw) into kModelBufferSize bytes: false
    // when it does not inflate whole into them.
    static bool Inflate(const BYTE* data, WORD length, DWORD flags, char* inflated,
                        size_t& inflatedLength);
    // The same, with the bytes of data the compressed form takes up to its end.
    static bool Inflate(const BYTE* data, WORD length, DWORD flags, char* inflated,
                        size_t& inflatedLength, size_t& consumed);
    // The model of inflated bytes: a settings tree read against the template codec builds from
    // source, or (tree false) the class library's form, of which only an attribute composite
    // is a model. A new tree the caller owns, or null.
    static MPersistentObject* ReadInflated(const char* inflated, size_t length, bool tree,
                                           GSettingsTreeCodec& codec, GSettingsTreeSource* source);

    GDevModeOwner* owner_ = nullptr;
    std::unique_ptr<Record> record_;
    BOOL loadedFromPrinter_ = 0;
    SHORT treeMode_ = -1;
    GSettingsTreeCodec codec_;
    std::unique_ptr<MPersistentObject> model_;
};
