#include "kv/KvBinaryFile.h"
#include "platform/kernel/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kModeRoom = 8;

// The name and the mode share one block: the name, its terminator, then the mode in
// kModeRoom bytes followed by a terminator.
char* makeNameAndMode(const char* name, const char* mode) {
    if (!name)
        name = "";
    size_t n = std::strlen(name);
    char* block = static_cast<char*>(std::calloc(n + 1 + kModeRoom + 1, 1));
    if (!block)
        return nullptr;
    std::memcpy(block, name, n);
    if (mode)
        std::strncpy(block + n + 1, mode, kModeRoom);
    return block;
}

// The name and mode of every file over memory: shared, never freed. Such files are made
// for each stored object read back, where the allocation would cost as much as the read.
char* memoryNameAndMode() {
    static char block[1 + kModeRoom + 1] = {'\0', 'r', 'b'};
    return block;
}

// Pages whose changes a single positioned write takes along at most.
constexpr size_t kMostPagesPerWrite = 64;
// Bytes the file may gain in the cache before writeGrowth writes them to it.
constexpr uint64_t kGrowthStep = 8 * KvBinaryFile::kPageSize;
// Transfers of at least this many bytes move their uncached whole pages straight between
// the caller and the file.
constexpr size_t kDirectTransfer = 16 * KvBinaryFile::kPageSize;

} // namespace

static_assert(sizeof(short) == 2 && sizeof(int) == 4 && sizeof(LONG) == 4);
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

KvBinaryFile::KvBinaryFile(const char* name, const char* mode)
    : nameAndMode_(nullptr), fd_(-1), readable_(false), writable_(false), appending_(false),
      endOfFile_(false), error_(false), position_(0), size_(0), diskSize_(0),
      cacheLimit_(kDefaultCacheLimit) {
    const char* kept = mode;
    if (name) {
        if (mode) {
            open(name, mode);
        } else {
            // One system call opens the file for update and makes it when it is missing (a
            // spool's page file, new every time); a file without bytes is as one just made.
            const bool opened = open(name, "rb+", true);
            kept = opened && size_ > 0 ? "rb+" : "wb+";
        }
    } else if (!mode) {
        kept = "wb+";
    }
    nameAndMode_ = makeNameAndMode(name, kept);
}

KvBinaryFile::~KvBinaryFile() {
    // Nobody is left to hear of it: a holder that must know its bytes reached the disk
    // flushes before it lets the file go.
    (void)close();
    if (nameAndMode_ != memoryNameAndMode())
        std::free(nameAndMode_);
}

KvBinaryFile::KvBinaryFile(std::streambuf& bytes, const char* mode)
    : nameAndMode_(makeNameAndMode("", mode)), fd_(-1), stream_(&bytes), readable_(false),
      writable_(false), appending_(false), endOfFile_(false), error_(false), position_(0), size_(0),
      diskSize_(0), cacheLimit_(kDefaultCacheLimit) {
    readable_ = mode && mode[0] == 'r';
    writable_ = mode && (mode[0] == 'w' || mode[0] == 'a');
    if (mode && std::strchr(mode, '+'))
        readable_ = writable_ = true;
}

KvBinaryFile::KvBinaryFile(const void* bytes, size_t n)
    : nameAndMode_(memoryNameAndMode()), fd_(-1), memory_(static_cast<const char*>(bytes)),
      readable_(bytes != nullptr || n == 0), writable_(false), appending_(false), endOfFile_(false),
      error_(false), position_(0), size_(n), diskSize_(n), cacheLimit_(kDefaultCacheLimit) {
    if (!memory_)
        memory_ = "";
    // readCached reads every byte straight from the block.
    window_ = memory_;
    windowStart_ = 0;
    windowEnd_ = n;
}

// The C runtime's mode strings: r, w or a, then any of b, + and x; and n.
bool KvBinaryFile::open(const char* name, const char* mode, bool create) {
    int flags;
    switch (mode[0]) {
    case 'r':
        flags = O_RDONLY;
        readable_ = true;
        writable_ = appending_ = false;
        break;
    case 'w':
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        writable_ = true;
        readable_ = appending_ = false;
        break;
    case 'a':
        // Every write goes to the end (transferOut); the system's append flag would send
        // the cache's positioned writes there as well, wherever they belong.
        flags = O_WRONLY | O_CREAT;
        writable_ = appending_ = true;
        readable_ = false;
        break;
    default:
        return false;
    }
    for (const char* c = mode + 1; *c; ++c) {
        if (*c == '+') {
            flags = (flags & ~O_ACCMODE) | O_RDWR;
            readable_ = writable_ = true;
        } else if (*c == 'x') {
            // Made as new: a link at the name, even one to nowhere, fails the making.
            flags |= O_EXCL | O_NOFOLLOW;
        } else if (*c == 'n') {
            flags |= O_NOFOLLOW;
        }
    }
    if (create)
        flags |= O_CREAT;
    // The files of the system's own: a name the printer's data gave that is no regular file
    // is refused, never waited on.
    fd_ = platform::openRegularFile(name, flags | O_CLOEXEC);
    if (fd_ < 0) {
        noteFailure(errno, (flags & O_ACCMODE) == O_RDONLY);
        return false;
    }
    // A file truncated as it opens holds nothing: its size needs no asking.
    struct stat status {};
    const uint64_t size = (flags & O_TRUNC) == 0 && ::fstat(fd_, &status) == 0 && status.st_size > 0
                              ? uint64_t(status.st_size)
                              : 0;
    size_ = diskSize_ = size;
    position_ = 0;
    endOfFile_ = error_ = false;
    systemError_ = 0;
    return true;
}

bool KvBinaryFile::identity(KvFileIdentity& identity) const {
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0)
        return false;
    identity = KvFileIdentity{uint64_t(status.st_dev), uint64_t(status.st_ino)};
    return true;
}

void KvBinaryFile::noteFailure(int systemError, bool reading) {
    if (systemError_ != 0)
        return;
    // A call that failed without saying why still failed.
    systemError_ = systemError != 0 ? systemError : EIO;
    failedReading_ = reading;
}

KvFileFailure KvBinaryFile::failure() const {
    KvFileFailure failure;
    if (systemError_ == 0)
        return failure;
    failure.file = name();
    failure.systemError = systemError_;
    failure.reading = failedReading_;
    return failure;
}

bool KvBinaryFile::close() {
    if (fd_ < 0)
        return true;
    bool flushed = flush();
    dropPages();
    bool closed = ::close(fd_) == 0;
    if (!closed)
        noteFailure(errno, false);
    fd_ = -1;
    return flushed && closed;
}

void KvBinaryFile::dropPages() {
    // Every cached page is on the list of use, which owns them.
    for (Page* page = order_.first; page;) {
        Page* older = page->older;
        delete page;
        page = older;
    }
    pages_.clear();
    order_ = PageList{};
    recent_ = nullptr;
    std::fill(std::begin(lately_), std::end(lately_), nullptr);
    window_ = nullptr;
    windowStart_ = windowEnd_ = 0;
    writePage_ = nullptr;
}

void KvBinaryFile::forgetLately(Page& page) {
    if (recent_ == &page)
        recent_ = nullptr;
    if (lately_[page.number % kLately] == &page)
        lately_[page.number % kLately] = nullptr;
    if (window_ == page.data) {
        window_ = nullptr;
        windowStart_ = windowEnd_ = 0;
    }
    if (writePage_ == &page)
        writePage_ = nullptr;
}

void KvBinaryFile::readFrom(const Page& page) {
    window_ = page.data;
    windowStart_ = page.number * kPageSize;
    windowEnd_ = std::min(windowStart_ + kPageSize, size_);
}

const char* KvBinaryFile::name() const { return nameAndMode_ ? nameAndMode_ : ""; }

const char* KvBinaryFile::mode() const {
    return nameAndMode_ ? nameAndMode_ + std::strlen(nameAndMode_) + 1 : "";
}

bool KvBinaryFile::exists() const { return exists(name(), 0); }

bool KvBinaryFile::exists(const char* name) { return exists(name, 0); }

bool KvBinaryFile::exists(const char* name, int accessMode) {
    return name && ::access(name, accessMode) == 0;
}

// Bytes still in the cache are part of the file for every caller.
bool KvBinaryFile::isEmpty() const { return fd_ >= 0 && size_ == 0; }

bool KvBinaryFile::erase() {
    if (!close())
        return false;
    if (std::remove(name()) != 0) {
        noteFailure(errno, false);
        return false;
    }
    return open(name(), "wb+");
}

// ---------------------------------------------------------------------------------------
// The page cache

void KvBinaryFile::unlink(Page& page) {
    // The first page has no newer one, the last no older one.
    (page.newer ? page.newer->older : order_.first) = page.older;
    (page.older ? page.older->newer : order_.last) = page.newer;
    page.newer = page.older = nullptr;
}

void KvBinaryFile::touch(Page& page) {
    if (order_.first == &page)
        return;
    const bool listed = page.newer || page.older || order_.last == &page;
    // A page moved to the front a quarter of the cache's moves ago or less is still among
    // the first quarter of the list, far from the end where pages go: it stays where it is.
    // Moving it would rewrite the links of two other pages, seldom in the processor's cache
    // when pages are used in no order.
    if (listed && page.movedAt != 0 && moves_ - page.movedAt < cacheLimit_ / kPageSize / 4)
        return;
    page.movedAt = ++moves_;
    if (listed)
        unlink(page);
    page.older = order_.first;
    if (order_.first)
        order_.first->newer = &page;
    order_.first = &page;
    if (!order_.last)
        order_.last = &page;
}

void KvBinaryFile::addOldest(Page& page) {
    page.newer = order_.last;
    page.older = nullptr;
    if (order_.last)
        order_.last->older = &page;
    order_.last = &page;
    if (!order_.first)
        order_.first = &page;
}

KvBinaryFile::Page* KvBinaryFile::makeRoom() {
    if (pages_.size() < cacheLimit_ / kPageSize) {
        auto fresh = std::make_unique<Page>();
        return fresh.release();
    }
    Page* victim = order_.last;
    if (victim->changed())
        writeBack(*victim);
    unlink(*victim);
    forgetLately(*victim);
    pages_.erase(victim->number);
    *victim = Page{};
    return victim;
}

KvBinaryFile::Page* KvBinaryFile::page(uint64_t number, bool read, uint32_t from, uint32_t to) {
    Page* found = recent_ && recent_->number == number ? recent_ : nullptr;
    if (!found) {
        Page*& slot = lately_[number % kLately];
        Page* const* at = slot && slot->number == number ? nullptr : pages_.find(number);
        if (slot && slot->number == number) {
            found = slot;
        } else if (at) {
            found = *at;
            slot = found;
        } else {
            found = makeRoom();
            found->number = number;
            if (number * kPageSize >= diskSize_) {
                std::memset(found->data, 0, kPageSize);
                found->loaded = true; // nothing of it is in the file yet
            }
            pages_[number] = found;
            slot = found;
        }
        touch(*found);
        recent_ = found;
    }
    if (found->loaded) {
        if (!read && !appending_)
            writePage_ = found; // the page writeCached writes into from now on
        return found;
    }
    if (read)
        return load(*found) ? found : nullptr;
    // Changes to a page not yet read are kept as one run of bytes.
    if (found->changed() && (from > found->to || to < found->from)) {
        if (readable_ ? !load(*found) : !writeBack(*found))
            return nullptr;
    }
    return found;
}

KvBinaryFile::Page* KvBinaryFile::pageHolding(uint64_t offset, size_t n) {
    if (fd_ < 0 || !readable_ || n == 0 || offset > size_ || size_ - offset < n)
        return nullptr;
    const uint64_t number = offset / kPageSize;
    if ((offset + n - 1) / kPageSize != number)
        return nullptr;
    if (Page* p = recent_; p && p->number == number && p->loaded)
        return p;
    return page(number, true);
}

const char* KvBinaryFile::bytesAt(uint64_t offset, size_t n) {
    const Page* p = pageHolding(offset, n);
    if (!p)
        return nullptr;
    position_ = offset + n;
    endOfFile_ = false;
    if (window_ != p->data)
        readFrom(*p);
    return p->data + offset % kPageSize;
}

char* KvBinaryFile::bytesToChange(uint64_t offset, size_t n) {
    if (!writable_ || appending_)
        return nullptr;
    Page* p = pageHolding(offset, n);
    if (!p)
        return nullptr;
    const auto within = uint32_t(offset % kPageSize);
    p->mark(within, uint32_t(n));
    position_ = offset + n;
    endOfFile_ = false;
    writePage_ = p;
    return p->data + within;
}

bool KvBinaryFile::load(Page& page) {
    // The pages after this one that come in the same read: in the file, not cached, and
    // with room for them beside the pages cached now.
    uint32_t ahead = 0;
    const size_t room = cacheLimit_ / kPageSize;
    while (ahead < readAhead_ && pages_.size() + ahead < room &&
           (page.number + 1 + ahead) * kPageSize < diskSize_ &&
           !pages_.find(page.number + 1 + ahead))
        ++ahead;
    char one[kPageSize];
    std::unique_ptr<char[]> many(ahead ? new char[(1 + size_t(ahead)) * kPageSize] : nullptr);
    char* const disk = ahead ? many.get() : one;
    const size_t want = (1 + size_t(ahead)) * kPageSize;
    size_t got = 0;
    const uint64_t at = page.number * kPageSize;
    while (got < want) {
        ssize_t n = ::pread(fd_, disk + got, want - got, off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            noteFailure(errno, true);
            return false;
        }
        if (n == 0)
            break;
        got += size_t(n);
        // A read short of its last page that reached the file's end has all there is: asking
        // again would only hear of the end.
        if (got < want && at + got >= diskSize_)
            break;
    }
    std::memset(disk + got, 0, want - got);
    for (uint32_t i = 1; i <= ahead; ++i) {
        auto* next = new Page;
        next->number = page.number + i;
        std::memcpy(next->data, disk + size_t(i) * kPageSize, kPageSize);
        next->loaded = true;
        pages_[next->number] = next;
        addOldest(*next);
    }
    // The changed bytes stay as this object wrote them.
    std::memcpy(page.data, disk, page.from);
    std::memcpy(page.data + page.to, disk + page.to, kPageSize - page.to);
    if (!page.changed())
        std::memcpy(page.data, disk, kPageSize);
    page.loaded = true;
    return true;
}

bool KvBinaryFile::writeBack(Page& page) {
    Page* run[kMostPagesPerWrite];
    size_t n = 0;
    run[n++] = &page;
    // Changes that carry on into the next pages go in the same write.
    while (n < kMostPagesPerWrite && run[n - 1]->to == kPageSize) {
        Page* const* next = pages_.find(run[n - 1]->number + 1);
        if (!next || !(*next)->changed() || (*next)->from != 0)
            break;
        run[n++] = *next;
    }
    return writeRun(run, n);
}

bool KvWriteGuard::beforeWrites(int fd, const std::vector<std::pair<uint64_t, size_t>>& ranges) {
    for (const auto& [offset, length] : ranges)
        if (!beforeWrite(fd, offset, length))
            return false;
    return true;
}

bool KvBinaryFile::writeRun(Page** pages, size_t n, bool guarded) {
    iovec parts[kMostPagesPerWrite];
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        parts[i].iov_base = pages[i]->data + pages[i]->from;
        parts[i].iov_len = pages[i]->to - pages[i]->from;
        total += parts[i].iov_len;
    }
    const uint64_t at = pages[0]->number * kPageSize + pages[0]->from;
    errno = 0;
    if (guard_ && !guarded && !guard_->beforeWrite(fd_, at, total)) {
        for (size_t i = 0; i < n; ++i)
            pages[i]->from = pages[i]->to = 0;
        noteFailure(errno, false);
        error_ = true;
        return false;
    }
    size_t done = 0;
    size_t first = 0;
    bool written = true;
    while (done < total) {
        ssize_t w = ::pwritev(fd_, parts + first, int(n - first), off_t(at + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            noteFailure(w < 0 ? errno : 0, false);
            written = false;
            break;
        }
        done += size_t(w);
        // Step over the parts written whole; the next write starts inside the part cut.
        while (first < n && size_t(w) >= parts[first].iov_len) {
            w -= ssize_t(parts[first].iov_len);
            ++first;
        }
        if (first < n) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + w;
            parts[first].iov_len -= size_t(w);
        }
    }
    // Changes that could not be written are not tried again: the error indicator tells.
    for (size_t i = 0; i < n; ++i)
        pages[i]->from = pages[i]->to = 0;
    if (!written) {
        error_ = true;
        return false;
    }
    diskSize_ = std::max(diskSize_, at + total);
    return true;
}

bool KvBinaryFile::flush() {
    if (stream_)
        return stream_->pubsync() != -1;
    if (fd_ < 0)
        return false;
    std::vector<Page*> changed;
    for (Page* page = order_.first; page; page = page->older) {
        if (page->changed())
            changed.push_back(page);
    }
    std::sort(changed.begin(), changed.end(),
              [](const Page* a, const Page* b) { return a->number < b->number; });
    return writeInOrder(changed);
}

bool KvBinaryFile::writeInOrder(std::vector<Page*>& changed) {
    // The runs of consecutive changes, each one write.
    std::vector<std::pair<size_t, size_t>> runs; // first page, pages
    for (size_t i = 0; i < changed.size();) {
        size_t n = 1;
        while (i + n < changed.size() && n < kMostPagesPerWrite &&
               changed[i + n]->number == changed[i + n - 1]->number + 1 &&
               changed[i + n - 1]->to == kPageSize && changed[i + n]->from == 0)
            ++n;
        runs.emplace_back(i, n);
        i += n;
    }
    // The guard hears of them all at once, so that it can ready itself for them in one go.
    if (guard_ && !runs.empty()) {
        std::vector<std::pair<uint64_t, size_t>> ranges;
        for (const auto& [first, n] : runs) {
            const Page* start = changed[first];
            const Page* end = changed[first + n - 1];
            const uint64_t from = start->number * kPageSize + start->from;
            ranges.emplace_back(from, end->number * kPageSize + end->to - from);
        }
        errno = 0;
        if (!guard_->beforeWrites(fd_, ranges)) {
            for (Page* page : changed)
                page->from = page->to = 0;
            noteFailure(errno, false);
            error_ = true;
            return false;
        }
    }
    bool written = true;
    for (const auto& [first, n] : runs)
        written = writeRun(changed.data() + first, n, true) && written;
    return written;
}

size_t KvBinaryFile::setCacheLimit(size_t bytes) {
    size_t previous = cacheLimit_;
    cacheLimit_ = std::max(bytes, 4 * kPageSize);
    while (pages_.size() > cacheLimit_ / kPageSize) {
        Page* victim = order_.last;
        if (victim->changed())
            writeBack(*victim);
        unlink(*victim);
        forgetLately(*victim);
        pages_.erase(victim->number);
        delete victim;
    }
    return previous;
}

bool KvBinaryFile::transferIn(void* into, size_t n) {
    if (fd_ < 0 && !stream_ && !memory_)
        return false;
    if (!readable_) {
        error_ = true;
        return false;
    }
    // Most reads take a few bytes from the page read last: a copy, without the search.
    if (Page* p = recent_; p && p->loaded && readable_ && position_ + n <= size_) {
        const uint64_t start = p->number * kPageSize;
        if (position_ >= start && position_ - start + n <= kPageSize) {
            std::memcpy(into, p->data + (position_ - start), n);
            position_ += n;
            if (window_ != p->data)
                readFrom(*p);
            return true;
        }
    }
    if (memory_) {
        const size_t available =
            position_ < size_ ? size_t(std::min<uint64_t>(n, size_ - position_)) : 0;
        if (available)
            std::memcpy(into, memory_ + position_, available);
        position_ += available;
        if (available < n) {
            endOfFile_ = true;
            return false;
        }
        return true;
    }
    if (stream_) {
        if (size_t(stream_->sgetn(static_cast<char*>(into), std::streamsize(n))) < n) {
            endOfFile_ = true;
            return false;
        }
        return true;
    }
    const size_t available =
        position_ < size_ ? size_t(std::min<uint64_t>(n, size_ - position_)) : 0;
    char* to = static_cast<char*>(into);
    if (available >= kDirectTransfer) {
        if (!readDirect(to, available)) {
            error_ = true;
            return false;
        }
        if (available < n)
            endOfFile_ = true;
        return available == n;
    }
    for (size_t done = 0; done < available;) {
        const uint32_t within = uint32_t(position_ % kPageSize);
        const size_t chunk = std::min(kPageSize - within, available - done);
        Page* p = page(position_ / kPageSize, true);
        if (!p) {
            error_ = true;
            return false;
        }
        std::memcpy(to + done, p->data + within, chunk);
        done += chunk;
        position_ += chunk;
        readFrom(*p);
    }
    if (available < n) {
        endOfFile_ = true;
        return false;
    }
    return true;
}

bool KvBinaryFile::transferOut(const void* from, size_t n) {
    if (fd_ < 0 && !stream_ && !memory_)
        return false;
    if (!writable_) {
        error_ = true;
        return false;
    }
    // Most writes put a few bytes into the page written last, next to what it holds: a copy
    // that widens the page's changed bytes, without the search. (A page not read yet takes
    // only bytes that touch its run of changes, as page() would have it.)
    if (Page* p = recent_; p && writable_ && !appending_) {
        const uint64_t start = p->number * kPageSize;
        if (position_ >= start && position_ - start + n <= kPageSize) {
            const auto within = uint32_t(position_ - start);
            const auto end = uint32_t(within + n);
            if (p->loaded || (p->changed() && within <= p->to && end >= p->from)) {
                p->put(within, from, uint32_t(n));
                position_ += n;
                size_ = std::max(size_, position_);
                return true;
            }
        }
    }
    if (stream_) {
        if (size_t(stream_->sputn(static_cast<const char*>(from), std::streamsize(n))) < n) {
            error_ = true;
            return false;
        }
        return true;
    }
    if (appending_)
        position_ = size_;
    const char* bytes = static_cast<const char*>(from);
    if (n >= kDirectTransfer) {
        if (writeDirect(bytes, n))
            return true;
        error_ = true;
        return false;
    }
    for (size_t done = 0; done < n;) {
        const uint32_t within = uint32_t(position_ % kPageSize);
        const size_t chunk = std::min(kPageSize - within, n - done);
        const uint32_t end = within + uint32_t(chunk);
        Page* p = page(position_ / kPageSize, false, within, end);
        if (!p) {
            error_ = true;
            return false;
        }
        p->put(within, bytes + done, uint32_t(chunk));
        done += chunk;
        position_ += chunk;
        size_ = std::max(size_, position_);
    }
    return true;
}

bool KvBinaryFile::readDirect(char* into, size_t n) {
    // The head and tail that only part of a page holds, and every cached page, come through
    // the cache; runs of uncached whole pages in one read each.
    size_t done = 0;
    while (done < n) {
        const uint64_t number = position_ / kPageSize;
        const auto within = uint32_t(position_ % kPageSize);
        const size_t chunk = std::min(kPageSize - within, n - done);
        if (within != 0 || chunk < kPageSize || pages_.find(number)) {
            Page* p = page(number, true);
            if (!p)
                return false;
            std::memcpy(into + done, p->data + within, chunk);
            readFrom(*p);
        } else {
            uint64_t count = 1;
            while ((count + 1) * kPageSize <= n - done && !pages_.find(number + count))
                ++count;
            if (!readPagesDirect(number, count, into + done))
                return false;
            const size_t length = size_t(count) * kPageSize;
            done += length;
            position_ += length;
            continue;
        }
        done += chunk;
        position_ += chunk;
    }
    return true;
}

bool KvBinaryFile::readPagesDirect(uint64_t first, uint64_t count, char* into) {
    const uint64_t at = first * kPageSize;
    const size_t want = size_t(count) * kPageSize;
    // What lies past the file's own end was never written: zeros, as a fresh page holds.
    const size_t onDisk = at < diskSize_ ? size_t(std::min<uint64_t>(want, diskSize_ - at)) : 0;
    size_t got = 0;
    while (got < onDisk) {
        const ssize_t r = ::pread(fd_, into + got, onDisk - got, off_t(at + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            noteFailure(errno, true);
            return false;
        }
        if (r == 0)
            break;
        got += size_t(r);
    }
    std::memset(into + got, 0, want - got);
    return true;
}

bool KvBinaryFile::writeDirect(const char* from, size_t n) {
    size_t done = 0;
    while (done < n) {
        const uint64_t number = position_ / kPageSize;
        const auto within = uint32_t(position_ % kPageSize);
        const size_t chunk = std::min(kPageSize - within, n - done);
        if (within != 0 || chunk < kPageSize) {
            Page* p = page(number, false, within, within + uint32_t(chunk));
            if (!p)
                return false;
            p->put(within, from + done, uint32_t(chunk));
        } else {
            const uint64_t count = (n - done) / kPageSize;
            if (!writePagesDirect(number, count, from + done))
                return false;
            const size_t length = size_t(count) * kPageSize;
            done += length;
            position_ += length;
            size_ = std::max(size_, position_);
            continue;
        }
        done += chunk;
        position_ += chunk;
        size_ = std::max(size_, position_);
    }
    return true;
}

void KvBinaryFile::dropPage(Page& page) {
    unlink(page);
    forgetLately(page);
    pages_.erase(page.number);
    delete &page;
}

bool KvBinaryFile::writePagesDirect(uint64_t first, uint64_t count, const char* from) {
    // The cache's copies are overwritten whole: they go, changed or not.
    for (uint64_t i = 0; i < count && !pages_.empty(); ++i)
        if (Page* const* cached = pages_.find(first + i))
            dropPage(**cached);
    const uint64_t at = first * kPageSize;
    const size_t total = size_t(count) * kPageSize;
    errno = 0;
    if (guard_ && !guard_->beforeWrite(fd_, at, total)) {
        noteFailure(errno, false);
        return false;
    }
    size_t done = 0;
    while (done < total) {
        const ssize_t w = ::pwrite(fd_, from + done, total - done, off_t(at + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            noteFailure(w < 0 ? errno : 0, false);
            return false;
        }
        done += size_t(w);
    }
    diskSize_ = std::max(diskSize_, at + total);
    return true;
}

bool KvBinaryFile::writeGrowth() {
    if (fd_ < 0 || size_ <= diskSize_ + kGrowthStep)
        return true;
    std::vector<Page*> tail;
    for (uint64_t number = diskSize_ / kPageSize; number * kPageSize < size_; ++number) {
        Page* const* at = pages_.find(number);
        if (at && (*at)->changed())
            tail.push_back(*at);
    }
    return writeInOrder(tail);
}

// ---------------------------------------------------------------------------------------
// Values

bool KvBinaryFile::readChar(char& value) { return transferIn(&value, sizeof value); }
bool KvBinaryFile::readUChar(unsigned char& value) { return transferIn(&value, sizeof value); }
bool KvBinaryFile::readShort(short& value) { return transferIn(&value, sizeof value); }
bool KvBinaryFile::readUShort(unsigned short& value) { return transferIn(&value, sizeof value); }
bool KvBinaryFile::readInt(int& value) { return transferIn(&value, sizeof value); }
bool KvBinaryFile::readUInt(unsigned int& value) { return transferIn(&value, sizeof value); }
bool KvBinaryFile::readLong(LONG& value) { return transferIn(&value, sizeof value); }
bool KvBinaryFile::readULong(ULONG& value) { return transferIn(&value, sizeof value); }
bool KvBinaryFile::readFloat(float& value) { return transferIn(&value, sizeof value); }
bool KvBinaryFile::readDouble(double& value) { return transferIn(&value, sizeof value); }
bool KvBinaryFile::readChars(char* values, size_t n) {
    return n == 0 || (values && transferIn(values, n));
}
bool KvBinaryFile::readShorts(short* values, size_t n) {
    return n == 0 || (values && transferIn(values, n * sizeof(short)));
}
bool KvBinaryFile::readInts(int* values, size_t n) {
    return n == 0 || (values && transferIn(values, n * sizeof(int)));
}
bool KvBinaryFile::readLongs(LONG* values, size_t n) {
    return n == 0 || (values && transferIn(values, n * sizeof(LONG)));
}
bool KvBinaryFile::readFloats(float* values, size_t n) {
    return n == 0 || (values && transferIn(values, n * sizeof(float)));
}
bool KvBinaryFile::readDoubles(double* values, size_t n) {
    return n == 0 || (values && transferIn(values, n * sizeof(double)));
}

bool KvBinaryFile::readCString(char* buffer, size_t capacity) {
    size_t stored = 0;
    char c;
    while (transferIn(&c, 1) && c != 0) {
        if (stored + 1 < capacity)
            buffer[stored++] = c;
    }
    if (capacity > 0)
        buffer[stored] = 0;
    return true;
}

bool KvBinaryFile::writeChar(char value) { return transferOut(&value, sizeof value); }
bool KvBinaryFile::writeUChar(unsigned char value) { return transferOut(&value, sizeof value); }
bool KvBinaryFile::writeShort(short value) { return transferOut(&value, sizeof value); }
bool KvBinaryFile::writeUShort(unsigned short value) { return transferOut(&value, sizeof value); }
bool KvBinaryFile::writeInt(int value) { return transferOut(&value, sizeof value); }
bool KvBinaryFile::writeUInt(unsigned int value) { return transferOut(&value, sizeof value); }
bool KvBinaryFile::writeLong(LONG value) { return transferOut(&value, sizeof value); }
bool KvBinaryFile::writeULong(ULONG value) { return transferOut(&value, sizeof value); }
bool KvBinaryFile::writeFloat(float value) { return transferOut(&value, sizeof value); }
bool KvBinaryFile::writeDouble(double value) { return transferOut(&value, sizeof value); }
bool KvBinaryFile::writeChars(const char* values, size_t n) {
    return n == 0 || (values && transferOut(values, n));
}
bool KvBinaryFile::writeShorts(const short* values, size_t n) {
    return n == 0 || (values && transferOut(values, n * sizeof(short)));
}
bool KvBinaryFile::writeInts(const int* values, size_t n) {
    return n == 0 || (values && transferOut(values, n * sizeof(int)));
}
bool KvBinaryFile::writeLongs(const LONG* values, size_t n) {
    return n == 0 || (values && transferOut(values, n * sizeof(LONG)));
}
bool KvBinaryFile::writeFloats(const float* values, size_t n) {
    return n == 0 || (values && transferOut(values, n * sizeof(float)));
}
bool KvBinaryFile::writeDoubles(const double* values, size_t n) {
    return n == 0 || (values && transferOut(values, n * sizeof(double)));
}

bool KvBinaryFile::writeCString(const char* text) {
    if (!text)
        text = "";
    return transferOut(text, std::strlen(text) + 1);
}

int64_t KvBinaryFile::position() const { return fd_ >= 0 || memory_ ? int64_t(position_) : -1; }

bool KvBinaryFile::moveTo(int64_t offset) {
    if ((fd_ < 0 && !memory_) || offset < 0)
        return false;
    position_ = uint64_t(offset);
    endOfFile_ = false;
    return true;
}

bool KvBinaryFile::moveToEnd() {
    if (fd_ < 0 && !memory_)
        return false;
    position_ = size_;
    endOfFile_ = false;
    return true;
}

void KvBinaryFile::clearError() {
    endOfFile_ = false;
    error_ = false;
    systemError_ = 0;
}

namespace {

template <typename T, typename Read>
KvBinaryFile& extract(KvBinaryFile& file, T*& value, Read read) {
    value = new T();
    (file.*read)(*value);
    return file;
}

} // namespace

KvBinaryFile& operator>>(KvBinaryFile& file, char*& value) {
    return extract(file, value, &KvBinaryFile::readChar);
}
KvBinaryFile& operator>>(KvBinaryFile& file, unsigned char*& value) {
    return extract(file, value, &KvBinaryFile::readUChar);
}
KvBinaryFile& operator>>(KvBinaryFile& file, short*& value) {
    return extract(file, value, &KvBinaryFile::readShort);
}
KvBinaryFile& operator>>(KvBinaryFile& file, unsigned short*& value) {
    return extract(file, value, &KvBinaryFile::readUShort);
}
KvBinaryFile& operator>>(KvBinaryFile& file, int*& value) {
    return extract(file, value, &KvBinaryFile::readInt);
}
KvBinaryFile& operator>>(KvBinaryFile& file, unsigned int*& value) {
    return extract(file, value, &KvBinaryFile::readUInt);
}
KvBinaryFile& operator>>(KvBinaryFile& file, float*& value) {
    return extract(file, value, &KvBinaryFile::readFloat);
}
KvBinaryFile& operator>>(KvBinaryFile& file, double*& value) {
    return extract(file, value, &KvBinaryFile::readDouble);
}
