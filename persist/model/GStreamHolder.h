// Stream holders: the two streams that saving or restoring a persistent object needs,
// made and owned together. The underlying byte stream lies over a file or over the
// caller's memory; over it lies one persistence stream of the class library, of kind 0
// (portable text), 1 (plain binary) or 2 (endian-tagged binary, in the host's byte order
// when written). Callers take the persistence stream, save or restore through it, and
// delete the holder, which closes both.
//
// A holder of another kind has no persistence stream. A file that cannot be opened gives a
// persistence stream that is failed from the start. A memory output holder writes into the
// caller's buffer and never beyond it: writes past its length fail. Positions are byte
// offsets of the underlying stream; a failed query answers -1 and fails the persistence
// stream.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>

class KvVirtualInputStream;
class KvVirtualOutputStream;

class GInputStreamHolderBase {
public:
    virtual ~GInputStreamHolderBase() = default;
    // The persistence stream, or null.
    virtual KvVirtualInputStream* Stream() = 0;
    // The read position.
    virtual int64_t Position() = 0;
    virtual void Seek(int64_t position) = 0;
    // The bytes not read yet, when the persistence stream is of the plain binary kind over
    // memory, so that a reader may take its fields from there: false, and nothing given,
    // otherwise (here).
    virtual bool BytesAhead(const char*& next, size_t& count);
    // Moves the read position on by count bytes of those that BytesAhead gave.
    virtual void Consume(size_t count);
};

class GOutputStreamHolderBase {
public:
    virtual ~GOutputStreamHolderBase() = default;
    // The persistence stream, or null.
    virtual KvVirtualOutputStream* Stream() = 0;
    // The write position.
    virtual int64_t Position() = 0;
    virtual void Seek(int64_t position) = 0;
    // The room from the write position on, when the persistence stream is of the plain
    // binary kind over memory, so that a writer may put its fields there: false, and
    // nothing given, otherwise (here).
    virtual bool RoomAhead(char*& next, size_t& count);
    // Moves the write position on over count bytes of that room, which the caller wrote.
    virtual void Produce(size_t count);
};

class GInputStreamHolder : public GInputStreamHolderBase {
public:
    // The file, named in wide text as the system names files (a Windows-style path or a
    // host path), opened for binary reading. A kind 2 stream reads and checks its header here.
    GInputStreamHolder(const KvWString& fileName, int kind);
    // Reads the caller's buffer, which must outlive the holder.
    GInputStreamHolder(const void* buffer, DWORD length, int kind);
    GInputStreamHolder(const GInputStreamHolder&) = delete;
    GInputStreamHolder& operator=(const GInputStreamHolder&) = delete;
    // Deletes the persistence stream, then the underlying stream.
    ~GInputStreamHolder() override;

    KvVirtualInputStream* Stream() override;
    int64_t Position() override;
    // Does nothing: input is read from where it stands.
    void Seek(int64_t position) override;
    // The caller's buffer from the read position on, for a holder of kind 1 over memory.
    bool BytesAhead(const char*& next, size_t& count) override;
    void Consume(size_t count) override;
    // The system's error number for the first read of the file that the system refused (the
    // bytes end there, as at the file's end); 0 while none was, and over memory.
    int ReadFailure() const;

private:
    std::unique_ptr<std::streambuf> bytes_;
    std::unique_ptr<KvVirtualInputStream> stream_;
    // Whether the bytes are the caller's buffer and the stream of the plain binary kind.
    bool plainMemory_ = false;
};

class GOutputStreamHolder : public GOutputStreamHolderBase {
public:
    // The file, named as above, created or truncated for binary writing.
    GOutputStreamHolder(const KvWString& fileName, int kind);
    // Writes into the caller's buffer of that length, from its start; the buffer must
    // outlive the holder.
    GOutputStreamHolder(void* buffer, DWORD length, int kind);
    GOutputStreamHolder(const GOutputStreamHolder&) = delete;
    GOutputStreamHolder& operator=(const GOutputStreamHolder&) = delete;
    // Deletes the persistence stream, then the underlying stream (which flushes a file).
    ~GOutputStreamHolder() override;

    KvVirtualOutputStream* Stream() override;
    int64_t Position() override;
    // Moves the write position; a failure fails the persistence stream.
    void Seek(int64_t position) override;

    // The caller's buffer from the write position on, for a holder of kind 1 over memory.
    bool RoomAhead(char*& next, size_t& count) override;
    void Produce(size_t count) override;

private:
    std::unique_ptr<std::streambuf> bytes_;
    std::unique_ptr<KvVirtualOutputStream> stream_;
    // Whether the bytes are the caller's buffer and the stream of the plain binary kind.
    bool plainMemory_ = false;
};
