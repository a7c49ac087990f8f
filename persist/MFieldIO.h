// One face over the places a persistent object's fields go, so that each class describes
// its stored form once (see persist/MPersistentObject.h for the pattern):
//
// - MFieldWriter writes to a binary file, to a virtual stream, or nowhere while it adds up
//   the bytes the file form takes, which is what storedByteCount answers;
// - MFieldReader reads from a binary file or a virtual stream. A value is changed only when
//   it was read whole; after the first failure (end of input, a read error, a damaged
//   object graph) nothing more is read, so that no class goes on over misaligned input.
//
// Objects saved polymorphically (PutObject) travel as object graphs within the running save
// or restore; a writer or reader used outside one opens it for its own length, so that a
// direct writeFieldsToFile, its readFieldsFromFile and storedByteCount agree.
//
// Objects read back are checked before a holder takes them: only persistent objects are
// handed out (anything else raises [ID]), and a reference to an earlier object only when
// it can be shared: held by counted references, not still being read (a cycle), and wanted
// by a holder that shares it. Any other reference raises [REF] and gives null. Damaged
// input thus gives errors and missing parts, never a tree that holds itself or an object
// with two owners. (How deep a restore may nest, the class library bounds.)
#pragma once

#include "kv/KvBinaryFile.h"
#include "kv/KvCollectable.h"
#include "kv/kvstore.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

class GCountedPtr;
class KvCString;
class KvWString;
class KvVirtualInputStream;
class KvVirtualOutputStream;
class MPersistentObject;

class MFieldWriter {
public:
    // Implicit, so that writeFieldsToFile(file) can hand its file straight to Save.
    MFieldWriter(KvBinaryFile& file);
    MFieldWriter(KvVirtualOutputStream& stream);
    // Writes nothing and adds the size of each value, in the file form, to byteCount.
    explicit MFieldWriter(uint32_t& byteCount);
    MFieldWriter(const MFieldWriter&) = delete;
    MFieldWriter& operator=(const MFieldWriter&) = delete;
    ~MFieldWriter();

    // The bytes that save(self) writes on a file.
    template <class T>
    static uint32_t CountOf(const T& self, void (T::*save)(MFieldWriter) const) {
        uint32_t bytes = 0;
        (self.*save)(MFieldWriter(bytes));
        return bytes;
    }

    // The part of self that its base class Base saves (Base's own writeFieldsToFile,
    // writeFieldsToStream or storedByteCount).
    template <class Base>
    MFieldWriter& WriteBase(const Base& self) {
        if constexpr (std::is_same_v<Base, MPersistentObject>) {
            // The object base writes nothing ahead of its own words: they join this writer's
            // values (on a file, one transfer with them) instead of taking a writer of their
            // own for the same bytes.
            self.SaveOwn(*this);
            return *this;
        }
        if (file_) {
            Pass();
            self.Base::writeFieldsToFile(*file_);
        } else if (stream_)
            self.Base::writeFieldsToStream(*stream_);
        else
            *count_ += self.Base::storedByteCount();
        return *this;
    }

    // A format-version word (4 bytes).
    MFieldWriter& Version(ULONG version) { return PutULong(version); }

    MFieldWriter& PutULong(ULONG value) { return Staged(value) ? *this : PutULongElsewhere(value); }
    MFieldWriter& PutLong(LONG value) { return Staged(value) ? *this : PutLongElsewhere(value); }
    // An unsigned int: 4 bytes, like an unsigned long, but the int of the stream kinds
    // (the endian-tagged kind records the two sizes apart).
    MFieldWriter& PutUInt(uint32_t value) {
        return Staged(value) ? *this : PutUIntElsewhere(value);
    }
    MFieldWriter& PutUShort(WORD value) {
        return Staged(value) ? *this : PutUShortElsewhere(value);
    }
    MFieldWriter& PutShort(SHORT value) { return Staged(value) ? *this : PutShortElsewhere(value); }
    MFieldWriter& PutUChar(BYTE value) { return Staged(value) ? *this : PutUCharElsewhere(value); }
    MFieldWriter& PutChar(char value) { return Staged(value) ? *this : PutCharElsewhere(value); }
    MFieldWriter& PutFloat(float value) { return Staged(value) ? *this : PutFloatElsewhere(value); }
    MFieldWriter& PutDouble(double value) {
        return Staged(value) ? *this : PutDoubleElsewhere(value);
    }
    // A string in the class library's form: a 32-bit length, then the characters (bytes,
    // or 16-bit units for a wide string).
    MFieldWriter& PutString(const KvCString& text);
    MFieldWriter& PutString(const KvWString& text);
    // n bytes, each one character of the file or stream.
    MFieldWriter& PutChars(const char* bytes, uint32_t n);
    // One object graph: the object with its class identity, or a reference when the
    // running save has written it already; null is saved as the nil object.
    MFieldWriter& PutObject(const KvCollectable* object);
    // Numbers a part that is not an object graph of its own but is written once per save
    // and referred to afterwards (a list several objects may share) in the running save's
    // sequence: true and its new number the first time, false and that number after.
    bool Number(const KvCollectable& part, uint32_t& number);
    // Whether the running save has met the object already: written before, or being written
    // now (an ancestor of what is written next). PutObject then writes a reference to it.
    bool IsWritten(const KvCollectable& object) const;

private:
    // The values of the file form gather here and reach the file together, before anything
    // else is written to it (a base's part, an object, a text) and when the writer ends: a
    // class's fixed fields go out in one transfer instead of one each.
    template <class T>
    void Stage(T value);
    void Pass();
    // The common case at the caller's side: true when the value joined the staged ones.
    template <class T>
    bool Staged(T value) {
        if (!file_ || staged_ + sizeof value > kStagedBytes)
            return false;
        std::memcpy(stage_ + staged_, &value, sizeof value);
        staged_ += uint32_t(sizeof value);
        return true;
    }
    MFieldWriter& PutULongElsewhere(ULONG value);
    MFieldWriter& PutLongElsewhere(LONG value);
    MFieldWriter& PutUIntElsewhere(uint32_t value);
    MFieldWriter& PutUShortElsewhere(WORD value);
    MFieldWriter& PutShortElsewhere(SHORT value);
    MFieldWriter& PutUCharElsewhere(BYTE value);
    MFieldWriter& PutCharElsewhere(char value);
    MFieldWriter& PutFloatElsewhere(float value);
    MFieldWriter& PutDoubleElsewhere(double value);

    KvBinaryFile* file_ = nullptr;
    KvVirtualOutputStream* stream_ = nullptr;
    uint32_t* count_ = nullptr;
    std::optional<KvSaveTableScope> scope_;
    static constexpr uint32_t kStagedBytes = 64;
    uint32_t staged_ = 0;
    unsigned char stage_[kStagedBytes];
};

class MFieldReader {
public:
    MFieldReader(KvBinaryFile& file);
    MFieldReader(KvVirtualInputStream& stream);
    MFieldReader(const MFieldReader&) = delete;
    MFieldReader& operator=(const MFieldReader&) = delete;
    ~MFieldReader();

    // Restores the part of self that its base class Base saves. From here until this
    // reader ends, self counts as being read: objects read for it must not refer back to it.
    template <class Base>
    MFieldReader& ReadBase(Base& self) {
        Enter(self);
        if constexpr (std::is_same_v<Base, MPersistentObject>) {
            // Read in place, as WriteBase wrote them: a reader of their own would join the
            // same restore and find self entered already.
            self.RestoreOwn(*this);
            return *this;
        }
        if (file_)
            self.Base::readFieldsFromFile(*file_);
        else
            self.Base::readFieldsFromStream(*stream_);
        return *this;
    }

    // Reads a format-version word: true when it was read and equals version.
    bool Version(ULONG version) {
        ULONG stored = 0;
        return GetULong(stored) && stored == version;
    }

    bool GetULong(ULONG& value) {
        return file_ ? FromFile<ULONG, &KvBinaryFile::readULong>(value) : GetULongElsewhere(value);
    }
    bool GetLong(LONG& value) {
        return file_ ? FromFile<LONG, &KvBinaryFile::readLong>(value) : GetLongElsewhere(value);
    }
    bool GetUInt(uint32_t& value);
    bool GetUShort(WORD& value);
    bool GetShort(SHORT& value);
    bool GetUChar(BYTE& value);
    bool GetChar(char& value);
    bool GetFloat(float& value);
    bool GetDouble(double& value);
    // A string changes only when it was read whole; its text grows as the input arrives,
    // so a stored length never sizes memory ahead of the data.
    bool GetString(KvCString& text);
    bool GetString(KvWString& text);
    // n bytes into the caller's block; after a failure the block may hold part of them.
    bool GetChars(char* bytes, uint32_t n);
    // Whether the input is known to hold n more bytes (a file, or memory), so that a stored
    // length may size memory before its bytes are read; false when it is not known.
    bool Holds(uint64_t n) const { return file_ && file_->holds(n); }

    // One object graph for a holder that shares it through a counted reference: reference
    // takes the object read (null for the nil object or an object refused). False when the
    // input ran out or failed; an object made before the failure is still handed over.
    bool GetShared(GCountedPtr& reference);
    // As GetShared, for a holder that takes objects of class T only: an object of another
    // class raises [ID] and gives null; one the restore made lives on with it, so that later
    // references to it meet no freed object.
    template <class T>
    bool GetSharedAs(GCountedPtr& reference) {
        MPersistentObject* read = nullptr;
        const bool whole = ReadObject(read, Holder::kShares);
        if (read && !dynamic_cast<T*>(read)) {
            RefuseShared(read, T::kClassId);
            read = nullptr;
        }
        AssignShared(reference, read);
        return whole;
    }
    // The same for a holder that owns the object alone; the caller owns what object gets.
    bool GetOwned(MPersistentObject*& object);
    // As GetOwned, for a holder that takes objects of class T only: an object of another
    // class raises [ID] and gives null. The running restore keeps it alive as long as a
    // reference in the input could still reach it.
    template <class T>
    bool GetOwnedAs(T*& object) {
        MPersistentObject* read = nullptr;
        const bool whole = ReadObject(read, Holder::kOwns);
        object = dynamic_cast<T*>(read);
        if (read && !object)
            Refuse(read, T::kClassId);
        return whole;
    }
    // One object graph that must refer back to an object this restore has read already and
    // counted references hold, such as a choice among children read before: reference takes
    // it (null for the nil object). A new object in its place is refused as an unshareable
    // reference is, and lives on with the restore's table, so that later references to it
    // meet no freed object.
    bool GetBackReference(GCountedPtr& reference);
    // One object graph restored into member, an object held by value that PutObject saved:
    // a reference to any other object leaves it as it was. False when the input ran out or
    // failed.
    bool GetInto(KvCollectable& member);
    // One object graph for a holder that only points at the object, neither keeping it
    // alive nor sharing it: an object this restore has read already and counted references
    // hold, or one still being read (an ancestor). Anything else gives null without an error;
    // a new object in its place has no holder and goes with the restore.
    bool GetReference(MPersistentObject*& object);

    // The reading side of MFieldWriter::Number: the part read takes the next number of the
    // running restore (false when there was no room), and Numbered answers the part of a
    // number, or null when the number gives no such part.
    bool Number(KvCollectable& part);
    KvCollectable* Numbered(uint32_t number) const;
    // Ends the running restore as failed, without an error: for input a class finds damaged
    // in its own framing.
    void Fail();

    // False once a read failed or the running restore gave up.
    bool Good() const;

private:
    void Enter(const KvCollectable& self);
    // How the one who asks for an object holds it.
    enum class Holder { kShares, kOwns, kRefersBack, kPoints };
    // Reads one graph and answers the object a holder may take (see the class comment).
    bool ReadObject(MPersistentObject*& object, Holder holder);
    // Raises [ID] for an object just made that is not of the class expected, and leaves it
    // to the running restore.
    void Refuse(MPersistentObject* object, KvClassId expected);
    // The same for an object read for a sharing holder, which may be one others hold.
    void RefuseShared(MPersistentObject* object, KvClassId expected);
    static void AssignShared(GCountedPtr& reference, MPersistentObject* object);
    template <class T, class FileRead, class StreamRead>
    bool Get(T& value, FileRead fileRead, StreamRead streamRead);
    // Get on a file, at the caller's side: the reads most classes make most.
    template <class T, bool (KvBinaryFile::*fileRead)(T&)>
    bool FromFile(T& value) {
        if (table_->failed() || file_->hasError() || file_->isEndOfFile())
            return false;
        T read{};
        if (!file_->readCached(read) && !(file_->*fileRead)(read)) {
            // Whatever follows would be read from the wrong place.
            table_->markFailed();
            return false;
        }
        value = read;
        return true;
    }
    bool GetULongElsewhere(ULONG& value);
    bool GetLongElsewhere(LONG& value);
    // Runs a read that answers whether it read whole; a partial read fails the restore.
    template <class Read>
    bool Whole(Read read);

    KvBinaryFile* file_ = nullptr;
    KvVirtualInputStream* stream_ = nullptr;
    std::optional<KvRestoreTableScope> scope_;
    KvRestoreTable* table_ = nullptr;
    bool entered_ = false;
};
