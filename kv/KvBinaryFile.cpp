#include "kv/KvBinaryFile.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

template <typename T>
bool readOne(FILE* file, T& value) {
    return file && std::fread(&value, sizeof(T), 1, file) == 1;
}

template <typename T>
bool readMany(FILE* file, T* values, size_t n) {
    if (n == 0)
        return true;
    return file && values && std::fread(values, sizeof(T), n, file) == n;
}

template <typename T>
bool writeOne(FILE* file, const T& value) {
    return file && std::fwrite(&value, sizeof(T), 1, file) == 1;
}

template <typename T>
bool writeMany(FILE* file, const T* values, size_t n) {
    if (n == 0)
        return true;
    return file && values && std::fwrite(values, sizeof(T), n, file) == n;
}

} // namespace

static_assert(sizeof(short) == 2 && sizeof(int) == 4 && sizeof(LONG) == 4);
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

KvBinaryFile::KvBinaryFile(const char* name, const char* mode)
    : nameAndMode_(nullptr), file_(nullptr) {
    const char* kept = mode;
    if (name) {
        if (mode) {
            file_ = std::fopen(name, mode);
        } else {
            file_ = std::fopen(name, "rb+");
            kept = "rb+";
            if (!file_) {
                file_ = std::fopen(name, "wb+");
                kept = "wb+";
            }
        }
    } else if (!mode) {
        kept = "wb+";
    }
    nameAndMode_ = makeNameAndMode(name, kept);
}

KvBinaryFile::KvBinaryFile(FILE* adopted, const char* name, const char* mode)
    : nameAndMode_(makeNameAndMode(name, mode)), file_(adopted) {}

KvBinaryFile::~KvBinaryFile() {
    if (file_)
        std::fclose(file_);
    std::free(nameAndMode_);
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

bool KvBinaryFile::isEmpty() const {
    struct stat status {};
    if (!file_)
        return false;
    // Bytes still in the stdio buffer are part of the file for every caller; without
    // the flush a file just written to would report itself empty.
    std::fflush(file_);
    if (::fstat(fileno(file_), &status) != 0)
        return false;
    return status.st_size == 0;
}

bool KvBinaryFile::erase() {
    if (file_) {
        int closed = std::fclose(file_);
        file_ = nullptr;
        if (closed != 0)
            return false;
    }
    if (std::remove(name()) != 0)
        return false;
    file_ = std::fopen(name(), "wb+");
    return file_ != nullptr;
}

bool KvBinaryFile::readChar(char& value) { return readOne(file_, value); }
bool KvBinaryFile::readUChar(unsigned char& value) { return readOne(file_, value); }
bool KvBinaryFile::readShort(short& value) { return readOne(file_, value); }
bool KvBinaryFile::readUShort(unsigned short& value) { return readOne(file_, value); }
bool KvBinaryFile::readInt(int& value) { return readOne(file_, value); }
bool KvBinaryFile::readUInt(unsigned int& value) { return readOne(file_, value); }
bool KvBinaryFile::readLong(LONG& value) { return readOne(file_, value); }
bool KvBinaryFile::readULong(ULONG& value) { return readOne(file_, value); }
bool KvBinaryFile::readFloat(float& value) { return readOne(file_, value); }
bool KvBinaryFile::readDouble(double& value) { return readOne(file_, value); }
bool KvBinaryFile::readChars(char* values, size_t n) { return readMany(file_, values, n); }
bool KvBinaryFile::readShorts(short* values, size_t n) { return readMany(file_, values, n); }
bool KvBinaryFile::readInts(int* values, size_t n) { return readMany(file_, values, n); }
bool KvBinaryFile::readLongs(LONG* values, size_t n) { return readMany(file_, values, n); }
bool KvBinaryFile::readFloats(float* values, size_t n) { return readMany(file_, values, n); }
bool KvBinaryFile::readDoubles(double* values, size_t n) { return readMany(file_, values, n); }

bool KvBinaryFile::readCString(char* buffer, size_t capacity) {
    size_t stored = 0;
    if (file_) {
        int c;
        while ((c = std::fgetc(file_)) != EOF && c != 0) {
            if (stored + 1 < capacity)
                buffer[stored++] = static_cast<char>(c);
        }
    }
    if (capacity > 0)
        buffer[stored] = 0;
    return true;
}

bool KvBinaryFile::writeChar(char value) { return writeOne(file_, value); }
bool KvBinaryFile::writeUChar(unsigned char value) { return writeOne(file_, value); }
bool KvBinaryFile::writeShort(short value) { return writeOne(file_, value); }
bool KvBinaryFile::writeUShort(unsigned short value) { return writeOne(file_, value); }
bool KvBinaryFile::writeInt(int value) { return writeOne(file_, value); }
bool KvBinaryFile::writeUInt(unsigned int value) { return writeOne(file_, value); }
bool KvBinaryFile::writeLong(LONG value) { return writeOne(file_, value); }
bool KvBinaryFile::writeULong(ULONG value) { return writeOne(file_, value); }
bool KvBinaryFile::writeFloat(float value) { return writeOne(file_, value); }
bool KvBinaryFile::writeDouble(double value) { return writeOne(file_, value); }
bool KvBinaryFile::writeChars(const char* values, size_t n) { return writeMany(file_, values, n); }
bool KvBinaryFile::writeShorts(const short* values, size_t n) {
    return writeMany(file_, values, n);
}
bool KvBinaryFile::writeInts(const int* values, size_t n) { return writeMany(file_, values, n); }
bool KvBinaryFile::writeLongs(const LONG* values, size_t n) { return writeMany(file_, values, n); }
bool KvBinaryFile::writeFloats(const float* values, size_t n) {
    return writeMany(file_, values, n);
}
bool KvBinaryFile::writeDoubles(const double* values, size_t n) {
    return writeMany(file_, values, n);
}

bool KvBinaryFile::writeCString(const char* text) {
    if (!text)
        text = "";
    return writeMany(file_, text, std::strlen(text) + 1);
}

int64_t KvBinaryFile::position() const { return file_ ? ftello(file_) : -1; }

bool KvBinaryFile::moveTo(int64_t offset) {
    return file_ && offset >= 0 && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool KvBinaryFile::moveToEnd() { return file_ && fseeko(file_, 0, SEEK_END) == 0; }

bool KvBinaryFile::flush() { return file_ && std::fflush(file_) == 0; }

bool KvBinaryFile::isEndOfFile() const { return file_ && std::feof(file_) != 0; }

bool KvBinaryFile::hasError() const { return !file_ || std::ferror(file_) != 0; }

void KvBinaryFile::clearError() {
    if (file_)
        std::clearerr(file_);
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
