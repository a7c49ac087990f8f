/*
 * Maps a TrueType font file read-only and serves table reads straight from the mapping. Map opens
 * and maps the file named by fileName_, then fills tables_ with each known tag's offset and length
 * from the table directory. It checks every range against the file once, so later copies need no
 * bounds test of their own. Unmap releases the mapping and empties tables_, and Map begins with
 * it, so mapping again from Restore keeps no stale record. Save stores the file's size and head
 * checksum, which Restore compares to tell a changed file.
 */
#include "fonts/GTTMappedFontBody.h"

#include "fonts/TrueTypeTables.h"
#include "graphics/GByteBlock.h"
#include "kv/KvFactory.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/WinPath.h"

#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

KV_REGISTER_CLASS(GTTMappedFontBody);

namespace {

// The file a name stands for: a Windows path (a drive or a backslash in it) through the
// platform, a POSIX one as it is.
std::string PosixName(const KvWString& name) {
    const std::u16string_view text(name.data(), name.length());
    const bool windows =
        text.find(u'\\') != std::u16string_view::npos || (text.size() > 1 && text[1] == u':');
    if (!windows) {
        std::string plain;
        for (char16_t c : text) {
            // A unit of 0x80 or more is not plain ASCII, so even a POSIX-looking name goes through
            // the platform's conversion instead of being cut to one byte per unit.
            if (c >= 0x80)
                return platform::WinPath::toPosix(text);
            plain.push_back(char(c));
        }
        return plain;
    }
    return platform::WinPath::toPosix(text);
}

} // namespace

GTTMappedFontBody::GTTMappedFontBody() = default;

GTTMappedFontBody::GTTMappedFontBody(DWORD fontId, const KvWString& fileName)
    : GTTFontFileBody(fontId), fileName_(fileName) {
    Map();
}

GTTMappedFontBody::GTTMappedFontBody(const GTTMappedFontBody& other)
    : GTTFontFileBody(other), fileName_(other.fileName_) {
    Map();
}

GTTMappedFontBody::~GTTMappedFontBody() { Unmap(); }

void GTTMappedFontBody::Unmap() {
    if (data_)
        munmap(const_cast<BYTE*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
    // Map keeps the first usable record per tag by testing for length 0, so every record must be
    // empty before a new mapping is scanned.
    for (TableRecord& record : tables_)
        record = TableRecord{};
}

void GTTMappedFontBody::Map() {
    Unmap();
    if (fileName_.length() == 0)
        return;
    const int fd = platform::openRegularFile(PosixName(fileName_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    // Fewer than 12 bytes cannot hold the offset table, and more than UINT32_MAX would not fit
    // size_.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 12 ||
        uint64_t(info.st_size) > UINT32_MAX) {
        close(fd);
        return;
    }
    void* mapped = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED)
        return;
    data_ = static_cast<const BYTE*>(mapped);
    size_ = uint32_t(info.st_size);

    const truetype::Bytes file(data_, size_);
    uint32_t version = 0, count = 0;
    file.U32(0, version);
    // A collection holds several fonts behind a header of its own: no table is taken from it.
    if (version == 0x74746366 || !file.U16(4, count) || !file.Holds(12, 16 * uint64_t(count)))
        return;
    // Each 16-byte directory record starts at 12 + 16 × i, with the tag at +0, the offset at +8
    // and the length at +12; for i = 2 the record sits at 44, its offset is read at 52 and its
    // length at 56.
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = 12 + 16 * uint64_t(i);
        uint32_t offset = 0, length = 0;
        file.U32(at + 8, offset);
        file.U32(at + 12, length);
        if (!file.Holds(offset, length))
            continue; // a table past the end of the file is not there
        for (uint32_t table = 0; table < tttable::kCount; ++table) {
            // With duplicate tags the first record lying inside the file wins, since a filled slot
            // has a nonzero length; a record of length 0 can still be replaced by a later one.
            if (std::memcmp(data_ + at, TableTag(table), 4) == 0 && tables_[table].length == 0)
                tables_[table] = {offset, length};
        }
    }
}

uint32_t GTTMappedFontBody::HeadChecksum() const {
    const TableRecord& head = tables_[tttable::kHead];
    uint32_t value = 0;
    truetype::Bytes(data_, size_).From(head.offset, head.length).U32(8, value);
    return value;
}

uint32_t GTTMappedFontBody::TableLengthOf(uint32_t table) {
    return table < tttable::kCount ? tables_[table].length : 0;
}

uint32_t GTTMappedFontBody::ReadWholeTable(uint32_t table, GByteBlock*& block) {
    block = nullptr;
    const uint32_t length = TableLengthOf(table);
    if (length == 0)
        return 0;
    // The bytes are copied into a buffer the block owns (TRUE), so the block does not depend on
    // the mapping staying in place.
    BYTE* data = new (std::nothrow) BYTE[length];
    if (!data)
        return 0;
    std::memcpy(data, data_ + tables_[table].offset, length);
    block = new (std::nothrow) GByteBlock(data, length, TRUE);
    if (!block) {
        delete[] data;
        return 0;
    }
    ++fileReads_;
    return length;
}

uint32_t GTTMappedFontBody::ReadTablePart(uint32_t table, uint32_t offset, BYTE* buffer,
                                          uint32_t count) {
    const uint32_t length = TableLengthOf(table);
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus count 0x20 would wrap to 0x10 in 32 bits
    // and pass. A null buffer is allowed only with count 0, which copies nothing but still counts
    // as a read.
    if (length == 0 || uint64_t(offset) + count > length || (count && !buffer))
        return 0;
    if (count)
        std::memcpy(buffer, data_ + tables_[table].offset + offset, count);
    ++fileReads_;
    return count;
}

uint32_t GTTMappedFontBody::MakeGlyphImage(uint32_t, const GGlyphDescription&, GByteBlock*& block) {
    block = nullptr;
    return 0;
}

void GTTMappedFontBody::Save(MFieldWriter out) const {
    out.WriteBase<GTTFontFileBody>(*this)
        .Version(kVersion)
        .PutString(fileName_)
        .PutULong(size_)
        .PutULong(HeadChecksum());
}

void GTTMappedFontBody::Restore(MFieldReader in) {
    if (!in.ReadBase<GTTFontFileBody>(*this).Version(kVersion))
        return;
    KvWString name;
    ULONG size = 0, checksum = 0;
    if (!in.GetString(name) || !in.GetULong(size) || !in.GetULong(checksum))
        return;
    fileName_ = name;
    // Map runs even when the stored values turn out to differ, so the body always reads the file
    // as it is now.
    Map();
    // What was cached from another font (or from a file that is gone) must not mix with
    // the bytes of this one.
    if (!data_ || size != size_ || checksum != HeadChecksum())
        DropCached();
}
