#include "persist/model/GStreamHolder.h"

#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvCString.h"
#include "kv/KvEndianStream.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/WinPath.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using std::ios_base;

// A fixed block of the caller's memory, read from its start or written from its start.
// The end of written data is as far as anything was written (as in a string buffer), so a
// new output buffer is empty, however long the block.
class MemoryBytes : public std::streambuf {
public:
    MemoryBytes(char* block, DWORD length, ios_base::openmode mode)
        : reading_((mode & ios_base::in) != 0) {
        if (reading_)
            setg(block, block, block + length);
        else
            setp(block, block + length);
    }

    // The bytes not read yet, and moving on over some of them.
    const char* Next() const { return gptr(); }
    size_t Left() const { return size_t(egptr() - gptr()); }
    void Skip(size_t count) {
        for (size_t left = count; left > 0;) {
            const int step = int(std::min<size_t>(left, INT_MAX));
            gbump(step);
            left -= size_t(step);
        }
    }
    // The room not written yet, and moving on over some of it once written.
    char* NextOut() const { return pptr(); }
    size_t Room() const { return size_t(epptr() - pptr()); }
    void Produce(size_t count) {
        for (size_t left = count; left > 0;) {
            const int step = int(std::min<size_t>(left, INT_MAX));
            pbump(step);
            left -= size_t(step);
        }
    }

protected:
    pos_type seekoff(off_type offset, ios_base::seekdir dir, ios_base::openmode which) override {
        const bool reading = reading_;
        if (!(which & (reading ? ios_base::in : ios_base::out)))
            return Failed();
        const off_type at = reading ? gptr() - eback() : pptr() - pbase();
        if (!reading)
            written_ = std::max(written_, at);
        const off_type end = reading ? egptr() - eback() : written_;
        const off_type base = dir == ios_base::beg ? 0 : dir == ios_base::cur ? at : end;
        const off_type room = reading ? egptr() - eback() : epptr() - pbase();
        if (offset < -base || offset > room - base)
            return Failed();
        const off_type target = base + offset;
        if (reading) {
            setg(eback(), eback() + target, egptr());
        } else {
            setp(pbase(), epptr());
            for (off_type left = target; left > 0; left -= INT_MAX)
                pbump(int(std::min<off_type>(left, INT_MAX)));
        }
        return pos_type(target);
    }

    pos_type seekpos(pos_type position, ios_base::openmode which) override {
        return seekoff(off_type(position), ios_base::beg, which);
    }

private:
    static pos_type Failed() { return pos_type(off_type(-1)); }

    bool reading_;
    off_type written_ = 0;
};

// The mode of a file an output holder makes, whatever the process's umask: the data is
// shared with the other programs of the machine that read it.
constexpr mode_t kFileMode = 0644;

// The name is a path as the system sees it: Windows-style, or a host path. Only a regular
// file is opened: a data file the registry names may be anything.
std::unique_ptr<std::streambuf> OpenFile(const KvWString& fileName, ios_base::openmode mode) {
    const std::string path =
        platform::WinPath::toPosix(std::u16string_view(fileName.data(), fileName.length()));
    if (mode & ios_base::out) {
        // Made here first, so that the mode is set on a new file only: an existing file
        // keeps the mode its owner gave it.
        const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (made >= 0) {
            ::fchmod(made, kFileMode);
            ::close(made);
        }
    }
    return platform::openRegularFileBuffer(path, mode);
}

// The persistence stream of a kind over the bytes (the last argument picks the direction);
// null for another kind or without memory.
KvVirtualInputStream* NewStream(std::streambuf* bytes, int kind, const KvVirtualInputStream*) {
    switch (kind) {
    case 0:
        return new (std::nothrow) KvAsciiInputStream(bytes);
    case 1:
        return new (std::nothrow) KvBinaryInputStream(bytes);
    case 2:
        return new (std::nothrow) KvEndianInputStream(bytes);
    default:
        return nullptr;
    }
}

KvVirtualOutputStream* NewStream(std::streambuf* bytes, int kind, const KvVirtualOutputStream*) {
    switch (kind) {
    case 0:
        return new (std::nothrow) KvAsciiOutputStream(bytes);
    case 1:
        return new (std::nothrow) KvBinaryOutputStream(bytes);
    case 2:
        return new (std::nothrow) KvEndianOutputStream(bytes, KvEndianOutputStream::kHostOrder);
    default:
        return nullptr;
    }
}

// The persistence stream over the bytes, failed from the start over a file that did not
// open.
template <class Stream>
std::unique_ptr<Stream> Attach(std::streambuf* bytes, int kind) {
    if (!bytes)
        return nullptr;
    std::unique_ptr<Stream> stream(NewStream(bytes, kind, static_cast<const Stream*>(nullptr)));
    const auto* file = dynamic_cast<const std::filebuf*>(bytes);
    if (stream && file && !file->is_open())
        stream->setstate(KvStreamState::kFail);
    return stream;
}

int64_t PositionOf(std::streambuf* bytes, ios_base::openmode which, KvStreamState* stream) {
    const std::streambuf::pos_type at =
        bytes ? bytes->pubseekoff(0, ios_base::cur, which) : std::streambuf::pos_type(-1);
    if (at == std::streambuf::pos_type(-1)) {
        if (stream)
            stream->setstate(KvStreamState::kFail);
        return -1;
    }
    return int64_t(at);
}

} // namespace

// --- Input ----------------------------------------------------------------------------------

GInputStreamHolder::GInputStreamHolder(const KvWString& fileName, int kind)
    : bytes_(OpenFile(fileName, ios_base::in | ios_base::binary)),
      stream_(Attach<KvVirtualInputStream>(bytes_.get(), kind)) {}

GInputStreamHolder::GInputStreamHolder(const void* buffer, DWORD length, int kind)
    : bytes_(new (std::nothrow)
                 MemoryBytes(static_cast<char*>(const_cast<void*>(buffer)), length, ios_base::in)),
      stream_(Attach<KvVirtualInputStream>(bytes_.get(), kind)), plainMemory_(kind == 1) {}

GInputStreamHolder::~GInputStreamHolder() { stream_.reset(); }

KvVirtualInputStream* GInputStreamHolder::Stream() { return stream_.get(); }

int64_t GInputStreamHolder::Position() {
    return PositionOf(bytes_.get(), ios_base::in, stream_.get());
}

void GInputStreamHolder::Seek(int64_t) {}

bool GInputStreamHolder::BytesAhead(const char*& next, size_t& count) {
    if (!plainMemory_ || !bytes_ || !stream_)
        return false;
    const auto* memory = static_cast<const MemoryBytes*>(bytes_.get());
    next = memory->Next();
    count = memory->Left();
    return true;
}

void GInputStreamHolder::Consume(size_t count) {
    if (plainMemory_ && bytes_)
        static_cast<MemoryBytes*>(bytes_.get())->Skip(count);
}

int GInputStreamHolder::ReadFailure() const { return platform::readFailureOf(bytes_.get()); }

// --- The holders' defaults ------------------------------------------------------------------

bool GInputStreamHolderBase::BytesAhead(const char*&, size_t&) { return false; }

void GInputStreamHolderBase::Consume(size_t) {}

// --- Output ---------------------------------------------------------------------------------

GOutputStreamHolder::GOutputStreamHolder(const KvWString& fileName, int kind)
    : bytes_(OpenFile(fileName, ios_base::out | ios_base::trunc | ios_base::binary)),
      stream_(Attach<KvVirtualOutputStream>(bytes_.get(), kind)) {}

GOutputStreamHolder::GOutputStreamHolder(void* buffer, DWORD length, int kind)
    : bytes_(new (std::nothrow) MemoryBytes(static_cast<char*>(buffer), length, ios_base::out)),
      stream_(Attach<KvVirtualOutputStream>(bytes_.get(), kind)), plainMemory_(kind == 1) {}

GOutputStreamHolder::~GOutputStreamHolder() {
    if (stream_)
        stream_->flush();
    stream_.reset();
}

KvVirtualOutputStream* GOutputStreamHolder::Stream() { return stream_.get(); }

int64_t GOutputStreamHolder::Position() {
    return PositionOf(bytes_.get(), ios_base::out, stream_.get());
}

void GOutputStreamHolder::Seek(int64_t position) {
    if (!bytes_ || bytes_->pubseekpos(position, ios_base::out) == std::streambuf::pos_type(-1)) {
        if (stream_)
            stream_->setstate(KvStreamState::kFail);
    }
}

bool GOutputStreamHolder::RoomAhead(char*& next, size_t& count) {
    if (!plainMemory_ || !bytes_ || !stream_)
        return false;
    const auto* memory = static_cast<const MemoryBytes*>(bytes_.get());
    next = memory->NextOut();
    count = memory->Room();
    return true;
}

void GOutputStreamHolder::Produce(size_t count) {
    if (plainMemory_ && bytes_)
        static_cast<MemoryBytes*>(bytes_.get())->Produce(count);
}

bool GOutputStreamHolderBase::RoomAhead(char*&, size_t&) { return false; }

void GOutputStreamHolderBase::Produce(size_t) {}
