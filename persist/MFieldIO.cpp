#include "persist/MFieldIO.h"

#include "kv/KvBinaryFile.h"
#include "kv/KvCString.h"
#include "kv/KvError.h"
#include "kv/KvFactoryChanges.h"
#include "kv/KvMessage.h"
#include "kv/KvVirtualStream.h"
#include "kv/KvWString.h"
#include "persist/GCountedPtr.h"
#include "persist/MPersistentObject.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace {

// What the readers of one thread know beyond the restore table.
struct RestoreContext {
    // The objects being read now, outermost first: every object in here is an ancestor of
    // whatever is read next, so a reference to one of them would close a cycle.
    std::vector<const KvCollectable*> open;
};

thread_local RestoreContext tContext;

// dynamic_cast<MPersistentObject*>, remembered by the object's class and by where the pointer
// given sits in the object: a restore asks it of every object it reads, the answer depends on
// those two alone, and the cast itself walks the class's bases comparing their names.
MPersistentObject* AsPersistent(KvCollectable* object) {
    constexpr ptrdiff_t kNotPersistent = PTRDIFF_MIN;
    struct Answer {
        const std::type_info* type = nullptr;
        ptrdiff_t given = 0;      // the pointer given, from the start of the whole object
        ptrdiff_t persistent = 0; // the persistent part, from the start of the whole object
    };
    // The classes of one restore fit with room to spare; a class whose few places are taken
    // by others takes the first of them.
    constexpr size_t kAnswers = 64;
    constexpr size_t kPlaces = 4;
    thread_local Answer answers[kAnswers];
    // A module unloaded and another loaded may put another class's type record where one
    // remembered here was: such changes of the classes forget every answer.
    thread_local uint32_t classesSeen = 0;
    if (const uint32_t classes = KvFactoryChanges(); classes != classesSeen) {
        std::fill(std::begin(answers), std::end(answers), Answer{});
        classesSeen = classes;
    }

    const std::type_info* type = &typeid(*object);
    char* whole = static_cast<char*>(dynamic_cast<void*>(object));
    const ptrdiff_t given = reinterpret_cast<char*>(object) - whole;
    const size_t first =
        size_t((uint64_t(reinterpret_cast<uintptr_t>(type)) * 0x9E3779B97F4A7C15ull) >> 58);
    Answer* found = nullptr;
    for (size_t i = 0; i < kPlaces && !found; ++i) {
        Answer& place = answers[(first + i) % kAnswers];
        if (!place.type || (place.type == type && place.given == given))
            found = &place;
    }
    Answer& answer = found ? *found : answers[first];
    if (answer.type != type || answer.given != given) {
        auto* persistent = dynamic_cast<MPersistentObject*>(object);
        answer = {type, given,
                  persistent ? reinterpret_cast<char*>(persistent) - whole : kNotPersistent};
    }
    if (answer.persistent == kNotPersistent)
        return nullptr;
    return reinterpret_cast<MPersistentObject*>(whole + answer.persistent);
}

} // namespace

// --- MFieldWriter ---------------------------------------------------------------------------

MFieldWriter::MFieldWriter(KvBinaryFile& file) : file_(&file) {
    if (!KvSaveTableScope::current())
        scope_.emplace();
}

MFieldWriter::MFieldWriter(KvVirtualOutputStream& stream) : stream_(&stream) {
    if (!KvSaveTableScope::current())
        scope_.emplace();
}

MFieldWriter::MFieldWriter(uint32_t& byteCount) : count_(&byteCount) {
    if (!KvSaveTableScope::current())
        scope_.emplace();
}

MFieldWriter::~MFieldWriter() { Pass(); }

template <class T>
void MFieldWriter::Stage(T value) {
    if (staged_ + sizeof value > kStagedBytes)
        Pass();
    std::memcpy(stage_ + staged_, &value, sizeof value);
    staged_ += uint32_t(sizeof value);
}

void MFieldWriter::Pass() {
    if (staged_ == 0)
        return;
    if (!file_->writeCached(stage_, staged_))
        file_->writeChars(reinterpret_cast<const char*>(stage_), staged_);
    staged_ = 0;
}

MFieldWriter& MFieldWriter::PutULongElsewhere(ULONG value) {
    if (file_)
        Stage(value);
    else if (stream_)
        stream_->writeULong(value);
    else
        *count_ += 4;
    return *this;
}

MFieldWriter& MFieldWriter::PutLongElsewhere(LONG value) {
    if (file_)
        Stage(value);
    else if (stream_)
        stream_->writeLong(value);
    else
        *count_ += 4;
    return *this;
}

MFieldWriter& MFieldWriter::PutUIntElsewhere(uint32_t value) {
    if (file_)
        Stage(value);
    else if (stream_)
        stream_->write(static_cast<unsigned int>(value));
    else
        *count_ += 4;
    return *this;
}

MFieldWriter& MFieldWriter::PutUShortElsewhere(WORD value) {
    if (file_)
        Stage(value);
    else if (stream_)
        stream_->write(static_cast<unsigned short>(value));
    else
        *count_ += 2;
    return *this;
}

MFieldWriter& MFieldWriter::PutShortElsewhere(SHORT value) {
    if (file_)
        Stage(value);
    else if (stream_)
        stream_->write(static_cast<short>(value));
    else
        *count_ += 2;
    return *this;
}

MFieldWriter& MFieldWriter::PutUCharElsewhere(BYTE value) {
    if (file_)
        Stage(value);
    else if (stream_)
        stream_->write(static_cast<unsigned char>(value));
    else
        *count_ += 1;
    return *this;
}

MFieldWriter& MFieldWriter::PutCharElsewhere(char value) {
    if (file_)
        Stage(value);
    else if (stream_)
        stream_->write(value);
    else
        *count_ += 1;
    return *this;
}

MFieldWriter& MFieldWriter::PutFloatElsewhere(float value) {
    if (file_)
        Stage(value);
    else if (stream_)
        stream_->write(value);
    else
        *count_ += 4;
    return *this;
}

MFieldWriter& MFieldWriter::PutDoubleElsewhere(double value) {
    if (file_)
        Stage(value);
    else if (stream_)
        stream_->write(value);
    else
        *count_ += 8;
    return *this;
}

MFieldWriter& MFieldWriter::PutString(const KvCString& text) {
    if (file_) {
        Pass();
        text.storeToFile(*file_);
    } else if (stream_)
        text.storeToStream(*stream_);
    else
        *count_ += 4 + text.length();
    return *this;
}

MFieldWriter& MFieldWriter::PutString(const KvWString& text) {
    if (file_) {
        Pass();
        text.storeToFile(*file_);
    } else if (stream_)
        text.storeToStream(*stream_);
    else
        *count_ += 4 + 2 * text.length();
    return *this;
}

MFieldWriter& MFieldWriter::PutChars(const char* bytes, uint32_t n) {
    if (n == 0)
        return *this;
    if (file_) {
        Pass();
        file_->writeChars(bytes, n);
    } else if (stream_)
        stream_->writeChars(bytes, n);
    else
        *count_ += n;
    return *this;
}

MFieldWriter& MFieldWriter::PutObject(const KvCollectable* object) {
    if (file_) {
        Pass();
        KvSaveObjectToFile(*file_, object);
    } else if (stream_)
        KvSaveObjectToStream(*stream_, object);
    else
        *count_ += KvGraphStoredByteCount(object);
    return *this;
}

bool MFieldWriter::Number(const KvCollectable& part, uint32_t& number) {
    // Every writer runs inside a save (or count) of its own or of its caller.
    return KvSaveTableScope::current()->enterObject(&part, number);
}

bool MFieldWriter::IsWritten(const KvCollectable& object) const {
    uint32_t number = 0;
    return KvSaveTableScope::current()->findObject(&object, number);
}

// --- MFieldReader ---------------------------------------------------------------------------

namespace {

// Opens the thread's restore table when no restore is running.
KvRestoreTable* JoinRestore(std::optional<KvRestoreTableScope>& scope) {
    KvRestoreTable* table = KvRestoreTableScope::current();
    if (!table) {
        scope.emplace();
        table = &scope->table();
    }
    return table;
}

} // namespace

MFieldReader::MFieldReader(KvBinaryFile& file) : file_(&file), table_(JoinRestore(scope_)) {}

MFieldReader::MFieldReader(KvVirtualInputStream& stream)
    : stream_(&stream), table_(JoinRestore(scope_)) {}

MFieldReader::~MFieldReader() {
    if (entered_)
        tContext.open.pop_back();
}

void MFieldReader::Enter(const KvCollectable& self) {
    if (entered_ || (!tContext.open.empty() && tContext.open.back() == &self))
        return;
    tContext.open.push_back(&self);
    entered_ = true;
}

bool MFieldReader::Good() const {
    if (table_->failed())
        return false;
    if (file_)
        return !file_->hasError() && !file_->isEndOfFile();
    return !stream_->fail() && !stream_->bad();
}

template <class Read>
bool MFieldReader::Whole(Read read) {
    if (!Good())
        return false;
    if (!read()) {
        // Whatever follows would be read from the wrong place.
        table_->markFailed();
        return false;
    }
    return true;
}

template <class T, class FileRead, class StreamRead>
bool MFieldReader::Get(T& value, FileRead fileRead, StreamRead streamRead) {
    T read{};
    const bool whole = Whole([&] {
        if (file_)
            return fileRead(*file_, read);
        streamRead(*stream_, read);
        return !stream_->fail() && !stream_->bad();
    });
    if (whole)
        value = read;
    return whole;
}

bool MFieldReader::GetULongElsewhere(ULONG& value) {
    return Get(
        value, [](KvBinaryFile& f, ULONG& v) { return f.readULong(v); },
        [](KvVirtualInputStream& s, ULONG& v) { s.readULong(v); });
}

bool MFieldReader::GetLongElsewhere(LONG& value) {
    return Get(
        value, [](KvBinaryFile& f, LONG& v) { return f.readLong(v); },
        [](KvVirtualInputStream& s, LONG& v) { s.readLong(v); });
}

// On a file, the fields of a stored object come from the page read last as a rule
// (FromFile), without a call into the file for each.
bool MFieldReader::GetUInt(uint32_t& value) {
    if (file_)
        return FromFile<uint32_t, &KvBinaryFile::readUInt>(value);
    return Get(
        value, [](KvBinaryFile& f, uint32_t& v) { return f.readUInt(v); },
        [](KvVirtualInputStream& s, uint32_t& v) { s.read(v); });
}

bool MFieldReader::GetUShort(WORD& value) {
    if (file_)
        return FromFile<WORD, &KvBinaryFile::readUShort>(value);
    return Get(
        value, [](KvBinaryFile& f, WORD& v) { return f.readUShort(v); },
        [](KvVirtualInputStream& s, WORD& v) { s.read(v); });
}

bool MFieldReader::GetShort(SHORT& value) {
    if (file_)
        return FromFile<SHORT, &KvBinaryFile::readShort>(value);
    return Get(
        value, [](KvBinaryFile& f, SHORT& v) { return f.readShort(v); },
        [](KvVirtualInputStream& s, SHORT& v) { s.read(v); });
}

bool MFieldReader::GetUChar(BYTE& value) {
    if (file_)
        return FromFile<BYTE, &KvBinaryFile::readUChar>(value);
    return Get(
        value, [](KvBinaryFile& f, BYTE& v) { return f.readUChar(v); },
        [](KvVirtualInputStream& s, BYTE& v) { s.read(v); });
}

bool MFieldReader::GetChar(char& value) {
    if (file_)
        return FromFile<char, &KvBinaryFile::readChar>(value);
    return Get(
        value, [](KvBinaryFile& f, char& v) { return f.readChar(v); },
        [](KvVirtualInputStream& s, char& v) { s.read(v); });
}

bool MFieldReader::GetFloat(float& value) {
    if (file_)
        return FromFile<float, &KvBinaryFile::readFloat>(value);
    return Get(
        value, [](KvBinaryFile& f, float& v) { return f.readFloat(v); },
        [](KvVirtualInputStream& s, float& v) { s.read(v); });
}

bool MFieldReader::GetDouble(double& value) {
    if (file_)
        return FromFile<double, &KvBinaryFile::readDouble>(value);
    return Get(
        value, [](KvBinaryFile& f, double& v) { return f.readDouble(v); },
        [](KvVirtualInputStream& s, double& v) { s.read(v); });
}

bool MFieldReader::GetString(KvCString& text) {
    return Whole([&] { return file_ ? text.loadFromFile(*file_) : text.loadFromStream(*stream_); });
}

bool MFieldReader::GetString(KvWString& text) {
    return Whole([&] { return file_ ? text.loadFromFile(*file_) : text.loadFromStream(*stream_); });
}

bool MFieldReader::GetChars(char* bytes, uint32_t n) {
    if (n == 0)
        return Good();
    return Whole([&] {
        if (file_)
            return file_->readChars(bytes, n);
        stream_->readChars(bytes, n);
        return !stream_->fail() && !stream_->bad();
    });
}

bool MFieldReader::ReadObject(MPersistentObject*& object, Holder holder) {
    object = nullptr;
    if (!Good())
        return false;

    const uint32_t before = table_->count();
    KvCollectable* restored = nullptr;
    const bool whole = file_ ? KvRestoreObjectFromFile(*file_, restored)
                             : KvRestoreObjectFromStream(*stream_, restored);
    if (!restored)
        return whole;

    // A new object takes the first number after those given out before the read; anything
    // else is a reference to an object read earlier.
    KvCollectable* first = nullptr;
    const bool made =
        table_->count() > before && table_->objectAt(before, first) && first == restored;

    MPersistentObject* persistent = AsPersistent(restored);
    if (!persistent) {
        KvFormattedMessage message(KvToolsMessages::Id(), unsigned(restored->classId()),
                                   unsigned(MPersistentObject::kClassId));
        KvRaiseExternalError(KvExternalError(message));
        KvDisownRestored(restored, false);
        return whole;
    }
    // An earlier object may be shared only with the counted references that hold it. A
    // save never writes a reference to an object still being read (a cycle), to an object
    // that one holder owns alone, or to one that no counted reference holds (owned alone,
    // or a member held by value).
    const bool open =
        std::find(tContext.open.begin(), tContext.open.end(), restored) != tContext.open.end();
    if (holder == Holder::kPoints) {
        // Pointing keeps nothing alive: only an object that others hold will do, or one still
        // being read, which its own holder is about to take. Either way the hold the read
        // took goes back, or an object pointing at itself would keep itself from the restore's
        // clean-up when its holder refuses it.
        if (!made && (open || persistent->ReferenceWord() >= 0))
            object = persistent;
        KvDisownRestored(restored, false);
        return whole;
    }
    const bool shareable = !made && !open && persistent->ReferenceWord() >= 0;
    const bool taken = holder == Holder::kOwns     ? made
                       : holder == Holder::kShares ? made || shareable
                                                   : shareable;
    if (taken) {
        object = persistent;
        return whole;
    }
    KvFormattedMessage message(KvToolsMessages::Ref());
    KvRaiseLogicError(KvLogicError(message));
    // Not kept here: the restore deletes it at its end unless a later reference hands it to
    // someone, or others hold it already.
    KvDisownRestored(restored, false);
    return whole;
}

bool MFieldReader::GetShared(GCountedPtr& reference) {
    MPersistentObject* object = nullptr;
    const bool whole = ReadObject(object, Holder::kShares);
    reference.Assign(object);
    return whole;
}

bool MFieldReader::GetOwned(MPersistentObject*& object) {
    return ReadObject(object, Holder::kOwns);
}

bool MFieldReader::GetBackReference(GCountedPtr& reference) {
    MPersistentObject* object = nullptr;
    const bool whole = ReadObject(object, Holder::kRefersBack);
    reference.Assign(object);
    return whole;
}

bool MFieldReader::GetReference(MPersistentObject*& object) {
    return ReadObject(object, Holder::kPoints);
}

bool MFieldReader::Number(KvCollectable& part) {
    if (table_->append(&part))
        return true;
    table_->markFailed();
    return false;
}

KvCollectable* MFieldReader::Numbered(uint32_t number) const {
    KvCollectable* part = nullptr;
    return table_->objectAt(number, part) ? part : nullptr;
}

void MFieldReader::Fail() { table_->markFailed(); }

void MFieldReader::Refuse(MPersistentObject* object, KvClassId expected) {
    KvFormattedMessage message(KvToolsMessages::Id(), unsigned(object->classId()),
                               unsigned(expected));
    KvRaiseExternalError(KvExternalError(message));
    KvDisownRestored(object, false);
}

void MFieldReader::RefuseShared(MPersistentObject* object, KvClassId expected) {
    // Counted references may hold an object read before: giving back this hold leaves it
    // to them, and only a new one that no later reference takes goes with the restore.
    Refuse(object, expected);
}

void MFieldReader::AssignShared(GCountedPtr& reference, MPersistentObject* object) {
    reference.Assign(object);
}

bool MFieldReader::GetInto(KvCollectable& member) {
    if (!Good())
        return false;
    if (file_)
        KvRestoreIntoFromFile(*file_, &member);
    else
        KvRestoreIntoFromStream(*stream_, &member);
    return !table_->failed();
}
