// A random-access file of raw values in host byte order with the Windows sizes: char 1,
// short 2, int and long 4, float 4, double 8 bytes. Opened with the C runtime's mode
// strings ("rb", "rb+", "wb+", ...; 'x' makes the file as new: never over what stands at its
// name, a link included; 'n', this class's own, opens it never through a symbolic link), and
// with its indicators: isEndOfFile after a read
// that ran out of bytes, hasError after a failed transfer, both cleared by clearError (a
// move clears the end-of-file indicator). Nothing here raises: failures are false results,
// a file that is not open, or the indicators.
//
// The file's bytes pass through a cache of pages that moves them with positioned reads
// and writes: seeking costs no system call, and written bytes reach the file when the
// cache needs their room, at flush, erase and close. A large transfer (a bitmap's data)
// moves the whole pages it covers that the cache does not hold straight between the
// caller's memory and the file, in one system call, rather than page by page through the
// cache; a page it writes whole that the cache holds leaves the cache. A file that several objects
// open at once sees another object's writes once that object has flushed them; the program's
// callers keep one object per open file.
#pragma once

#include "kv/KvFileFailure.h"
#include "kv/KvIntegerMap.h"
#include "platform/kernel/WinTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <streambuf>
#include <utility>
#include <vector>

// A file as the system knows it whatever its name: its device and number.
struct KvFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const KvFileIdentity&) const = default;
};

// Told before each write that reaches the file, with the bytes about to change (an undo
// journal keeps what they held).
class KvWriteGuard {
public:
    virtual ~KvWriteGuard() = default;
    // fd is the file's descriptor, to read what it holds. False refuses the write, which then
    // fails as a write the system refused.
    virtual bool beforeWrite(int fd, uint64_t offset, size_t length) = 0;
    // The same for several writes that follow at once (a flush): by default each in turn.
    virtual bool beforeWrites(int fd, const std::vector<std::pair<uint64_t, size_t>>& ranges);
};

class KvBinaryFile {
public:
    // mode null: the file opened for update, made when it does not exist; its mode is "rb+"
    // when it holds bytes, else "wb+" (made, or empty).
    KvBinaryFile(const char* name, const char* mode = nullptr);
    ~KvBinaryFile();
    KvBinaryFile(const KvBinaryFile&) = delete;
    KvBinaryFile& operator=(const KvBinaryFile&) = delete;

    const char* name() const;
    // The open mode kept at opening ("rb+", "wb+" or the mode given, at most 8 chars).
    const char* mode() const;
    bool isOpen() const { return fd_ >= 0; }
    // The open file's device and number (false when it is not open or the system cannot
    // say): the file opened, whatever stands at its name since.
    bool identity(KvFileIdentity& identity) const;

    bool exists() const;
    static bool exists(const char* name);
    static bool exists(const char* name, int accessMode);
    bool isEmpty() const;
    [[nodiscard]] bool erase();

    bool readChar(char& value);
    bool readUChar(unsigned char& value);
    bool readShort(short& value);
    bool readUShort(unsigned short& value);
    bool readInt(int& value);
    bool readUInt(unsigned int& value);
    bool readLong(LONG& value);
    bool readULong(ULONG& value);
    bool readFloat(float& value);
    bool readDouble(double& value);
    bool readChars(char* values, size_t n);
    bool readShorts(short* values, size_t n);
    bool readInts(int* values, size_t n);
    bool readLongs(LONG* values, size_t n);
    bool readFloats(float* values, size_t n);
    bool readDoubles(double* values, size_t n);
    // Reads up to and including a zero byte, or to the end of the file, storing at most
    // capacity - 1 bytes and a terminator (nothing when capacity is 0); the bytes that do
    // not fit are read and dropped.
    bool readCString(char* buffer, size_t capacity);

    bool writeChar(char value);
    bool writeUChar(unsigned char value);
    bool writeShort(short value);
    bool writeUShort(unsigned short value);
    bool writeInt(int value);
    bool writeUInt(unsigned int value);
    bool writeLong(LONG value);
    bool writeULong(ULONG value);
    bool writeFloat(float value);
    bool writeDouble(double value);
    bool writeChars(const char* values, size_t n);
    bool writeShorts(const short* values, size_t n);
    bool writeInts(const int* values, size_t n);
    bool writeLongs(const LONG* values, size_t n);
    bool writeFloats(const float* values, size_t n);
    bool writeDoubles(const double* values, size_t n);
    bool writeCString(const char* text);

    // A scalar read at the caller's side: true with the value when the page read last holds
    // it whole, read as readULong and the others read it; false, with nothing read or
    // changed, when the caller must make the full read instead. Readers of many small values
    // (the field readers of a restore) save a call for each.
    template <class T>
    bool readCached(T& value) {
        static_assert(sizeof(T) <= 8);
        if (position_ < windowStart_ || position_ + sizeof(T) > windowEnd_)
            return false;
        std::memcpy(&value, window_ + (position_ - windowStart_), sizeof(T));
        position_ += sizeof(T);
        return true;
    }

    // The writing twin of readCached: n bytes put into the page written last when it holds
    // them whole, as writeChars would put them; false, with nothing written or changed, when
    // the caller must make the full write. Writers of many small runs (the field writers of
    // a save) save a call for each.
    bool writeCached(const void* bytes, size_t n) {
        Page* p = writePage_;
        if (!p || position_ < p->number * kPageSize || position_ + n > (p->number + 1) * kPageSize)
            return false;
        p->put(uint32_t(position_ - p->number * kPageSize), bytes, uint32_t(n));
        position_ += n;
        if (position_ > size_)
            size_ = position_;
        return true;
    }

    // The n bytes at offset where the file's cache holds them, for a caller that reads them
    // (bytesAt) or changes them (bytesToChange) in place instead of copying them out and
    // back: as moveTo(offset) then readChars or writeChars of n bytes, the position left
    // after them, without the copy. Null, with nothing changed, unless the bytes lie within
    // one page of the file's present length, the file is on disk and opened for reading (and
    // for writing, not appending, to change them) and their page can be read; the caller
    // then makes the ordinary transfer, which reports any failure. The bytes stay where they
    // are until their page leaves the cache, which keeps at least four pages and lets pages
    // used long ago go first (a page used lately stays among the first quarter of them, or
    // is the first of four): while the caller uses at most two other pages, and the cache
    // is neither narrowed nor emptied. bytesToChange's bytes count as written, with
    // whatever the caller puts there meanwhile.
    const char* bytesAt(uint64_t offset, size_t n);
    char* bytesToChange(uint64_t offset, size_t n);

    int64_t position() const;
    // Whether the file holds at least n bytes from its position on; false when that is not
    // known (a file over a stream buffer). A reader sizes memory by a stored length only
    // when the bytes are there.
    bool holds(uint64_t n) const {
        return (fd_ >= 0 || memory_) && position_ <= size_ && size_ - position_ >= n;
    }
    bool moveTo(int64_t offset);
    bool moveToEnd();
    // Writes every cached change to the file.
    [[nodiscard]] bool flush();
    bool isEndOfFile() const { return (fd_ >= 0 || stream_ || memory_) && endOfFile_; }
    bool hasError() const { return (fd_ < 0 && !stream_ && !memory_) || error_; }
    // The first system call on the file that failed since it was opened or its error was
    // cleared (an opening that failed among them): the system's reason, for whoever reports
    // the error. Unknown while none failed; a refusal of the file's own (a read of a file
    // opened for writing) is no system call's.
    KvFileFailure failure() const;
    void clearError();

    // The guard told before every write from now on (null: none); it must outlive the file
    // or be taken away first.
    void setWriteGuard(KvWriteGuard* guard) { guard_ = guard; }

    // The bytes of the file kept in memory at most (at least a few pages). Files read and
    // written in order need little; a file used as a heap of records keeps its working
    // set. Returns the previous limit.
    size_t setCacheLimit(size_t bytes);
    // A page read from the file brings up to this many of the pages after it in the same
    // read, those the file holds that are not cached and fit the cache without another
    // going (0, the default: none). For a file read soon after wholly, as a small store.
    void setReadAhead(uint32_t pages) { readAhead_ = std::min(pages, kMostPagesAhead); }
    static constexpr uint32_t kMostPagesAhead = 15;
    static constexpr size_t kPageSize = 4096;
    static constexpr size_t kDefaultCacheLimit = 16 * kPageSize;

protected:
    // A file whose bytes come from or go to a stream buffer (which must outlive the file)
    // rather than a file on disk: unbuffered, so that a read takes exactly the bytes it
    // returns; it cannot seek, and its position is unknown (-1). Mode as for a file.
    KvBinaryFile(std::streambuf& bytes, const char* mode);
    // A file that reads n bytes at bytes (which must outlive it) and cannot be written: its
    // position is known and it seeks within the bytes; nothing is cached or copied ahead.
    KvBinaryFile(const void* bytes, size_t n);

    // Writes what the file has gained at its end once that is more than a few pages, so
    // that a file that cannot grow tells so while it grows rather than at its flush.
    bool writeGrowth();

private:
    struct Page {
        uint64_t number = 0;
        // data holds the page as the file has it, with this object's changes; until then only
        // the changed bytes are known.
        bool loaded = false;
        uint32_t from = 0, to = 0; // the changed bytes; none when from == to
        uint64_t movedAt = 0;      // the cache's move that last put it at the front; 0: none
        Page* newer = nullptr;
        Page* older = nullptr;
        char data[kPageSize];

        bool changed() const { return from != to; }
        // Copies n bytes in at within and widens the changed run over them; a page whose every
        // byte is this object's own counts as loaded.
        void put(uint32_t within, const void* bytes, uint32_t n) {
            std::memcpy(data + within, bytes, n);
            mark(within, n);
        }
        // Widens the changed run over n bytes at within, changed in place.
        void mark(uint32_t within, uint32_t n) {
            const uint32_t end = within + n;
            if (changed()) {
                from = std::min(from, within);
                to = std::max(to, end);
            } else {
                from = within;
                to = end;
            }
            if (from == 0 && to == kPageSize)
                loaded = true;
        }
    };
    struct PageList {
        Page* first = nullptr; // used most recently
        Page* last = nullptr;  // used least recently
    };

    // create: the file is made when it does not exist, whatever the mode.
    bool open(const char* name, const char* mode, bool create = false);
    // Flushes and closes; false when either failed.
    [[nodiscard]] bool close();
    // Keeps the system's error number of a call that failed, unless one failed before.
    void noteFailure(int systemError, bool reading);
    bool transferIn(void* into, size_t n);
    bool transferOut(const void* from, size_t n);
    // The cached page of that number, loaded (whole: read = true) or ready to take writes
    // between `from` and `to`; null after a failure.
    Page* page(uint64_t number, bool read, uint32_t from = 0, uint32_t to = 0);
    bool load(Page& page);
    // The loaded page that holds the n bytes at offset whole, for bytesAt and bytesToChange;
    // null when there is none to be had.
    Page* pageHolding(uint64_t offset, size_t n);
    Page* makeRoom();
    void touch(Page& page);
    // Puts a page read ahead at the end of the list of use, the first to go if unused.
    void addOldest(Page& page);
    void unlink(Page& page);
    // Writes the changed bytes of the page and of the changed pages that follow it.
    bool writeBack(Page& page);
    // guarded: the write guard was told already.
    bool writeRun(Page** pages, size_t n, bool guarded = false);
    // Writes the changes of the pages given in ascending order, consecutive ones together.
    bool writeInOrder(std::vector<Page*>& pages);
    // Large transfers (see the head of this file): n bytes at the position, which the file
    // holds (reads) or may take (writes); the position moves past them.
    bool readDirect(char* into, size_t n);
    bool writeDirect(const char* from, size_t n);
    // Reads the whole pages [first, first + count), none of them cached, into memory.
    bool readPagesDirect(uint64_t first, uint64_t count, char* into);
    // Writes whole pages [first, first + count) from memory, dropping their cached copies.
    bool writePagesDirect(uint64_t first, uint64_t count, const char* from);
    // Drops a cached page without writing it back.
    void dropPage(Page& page);

    void dropPages();
    void forgetLately(Page& page);
    // readCached reads from the page given (loaded, of a readable file) from now on.
    void readFrom(const Page& page);

    char* nameAndMode_; // the name, then the mode in the 8 bytes after its terminator
    int fd_;
    std::streambuf* stream_ = nullptr; // the bytes of a file over a stream buffer
    const char* memory_ = nullptr;     // the bytes of a file over memory
    KvWriteGuard* guard_ = nullptr;
    bool readable_;
    bool writable_;
    bool appending_;
    bool endOfFile_;
    bool error_;
    int systemError_ = 0;
    bool failedReading_ = false;
    uint64_t position_;
    uint64_t size_;     // the file's length as this object sees it
    uint64_t diskSize_; // the length that the file itself has
    size_t cacheLimit_;
    uint32_t readAhead_ = 0;
    // The cached pages by number; the list of use owns them.
    KvIntegerMap<uint64_t, Page*> pages_;
    PageList order_;
    uint64_t moves_ = 0;     // pages moved to the front of the list of use so far
    Page* recent_ = nullptr; // the page used last: most transfers stay within one page
    // Pages used lately, by page number: transfers that move between a few pages find
    // them without the map.
    static constexpr size_t kLately = 16;
    Page* lately_[kLately] = {};
    // What readCached reads: the bytes [windowStart_, windowEnd_) of the file, a loaded page's
    // up to the end of the file as it was then, at window_; none while both are 0.
    const char* window_ = nullptr;
    uint64_t windowStart_ = 0;
    uint64_t windowEnd_ = 0;
    // What writeCached writes into: the page written last when it is loaded (a file opened
    // for appending has none).
    Page* writePage_ = nullptr;
};

// Allocating extraction: a new value on the heap, read with the matching read; the
// caller owns it. (long and int are both 4 bytes here and share the int forms.)
KvBinaryFile& operator>>(KvBinaryFile& file, char*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, unsigned char*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, short*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, unsigned short*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, int*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, unsigned int*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, float*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, double*& value);
