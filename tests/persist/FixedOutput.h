// Output streams for the codec tests: a fixed buffer that ends where its room ends, as a
// settings record's private part does, and a stream that can be measured but refuses
// every byte.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

class FixedOutput : public std::ostream {
public:
    explicit FixedOutput(size_t capacity, char fill = '\0')
        : std::ostream(nullptr), buffer_(capacity, fill) {
        rdbuf(&buffer_);
    }

    // The bytes before the write position.
    std::string written() const { return buffer_.written(); }
    // The whole buffer, written or not.
    std::string all() const { return buffer_.all(); }

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(size_t capacity, char fill) : bytes_(capacity, fill) {
            setp(bytes_.data(), bytes_.data() + bytes_.size());
        }
        std::string written() const { return {pbase(), pptr()}; }
        std::string all() const { return {bytes_.begin(), bytes_.end()}; }

    protected:
        pos_type seekoff(off_type offset, std::ios::seekdir dir,
                         std::ios::openmode which) override {
            if (!(which & std::ios::out))
                return pos_type(off_type(-1));
            off_type base = dir == std::ios::beg   ? 0
                            : dir == std::ios::cur ? pptr() - pbase()
                                                   : static_cast<off_type>(bytes_.size());
            off_type target = base + offset;
            if (target < 0 || target > static_cast<off_type>(bytes_.size()))
                return pos_type(off_type(-1));
            setp(bytes_.data(), bytes_.data() + bytes_.size());
            pbump(static_cast<int>(target));
            return pos_type(target);
        }
        pos_type seekpos(pos_type position, std::ios::openmode which) override {
            return seekoff(off_type(position), std::ios::beg, which);
        }

    private:
        std::vector<char> bytes_;
    };

    Buffer buffer_;
};

// Claims room for `room` bytes but fails every write.
class RefusingOutput : public std::ostream {
public:
    explicit RefusingOutput(std::streamoff room) : std::ostream(nullptr), buffer_(room) {
        rdbuf(&buffer_);
    }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::streamoff room) : room_(room) {}

    protected:
        pos_type seekoff(off_type offset, std::ios::seekdir dir, std::ios::openmode) override {
            return pos_type(dir == std::ios::end ? room_ + offset : offset);
        }
        pos_type seekpos(pos_type position, std::ios::openmode) override { return position; }

    private:
        std::streamoff room_;
    };

    Buffer buffer_;
};
