// What every concrete stream kind shares: a standard stream of its own over the
// caller's buffer (shared, never owned), whose state word stands in for the virtual
// stream's. The buffer is reached directly for raw bytes; the standard stream serves
// the formatted numbers of the text kind and keeps the state.
#pragma once

#include "kv/KvVirtualStream.h"

#include <cstddef>
#include <ios>
#include <locale>
#include <streambuf>

// The library's state bits (1 end of data, 2 failure, 4 bad) and the standard ones,
// whose values the standard leaves to each implementation.
inline int kvStateFromStandard(std::ios_base::iostate state) {
    return ((state & std::ios_base::eofbit) ? KvStreamState::kEof : 0) |
           ((state & std::ios_base::failbit) ? KvStreamState::kFail : 0) |
           ((state & std::ios_base::badbit) ? KvStreamState::kBad : 0);
}

inline std::ios_base::iostate kvStateToStandard(int state) {
    std::ios_base::iostate result = std::ios_base::goodbit;
    if (state & KvStreamState::kEof)
        result |= std::ios_base::eofbit;
    if (state & KvStreamState::kFail)
        result |= std::ios_base::failbit;
    if (state & KvStreamState::kBad)
        result |= std::ios_base::badbit;
    return result;
}

// Interface is KvVirtualInputStream or KvVirtualOutputStream, Standard the matching
// std::istream or std::ostream.
template <class Interface, class Standard>
class KvStandardStream : public Interface {
public:
    KvStandardStream(const KvStandardStream&) = delete;
    KvStandardStream& operator=(const KvStandardStream&) = delete;

    // fail() is true for failure and for bad, as on the standard streams.
    bool eof() const override { return stream_.eof(); }
    bool fail() const override { return stream_.fail(); }
    bool bad() const override { return stream_.bad(); }
    bool good() const override { return stream_.good(); }
    int rdstate() const override { return kvStateFromStandard(stream_.rdstate()); }
    void clear(int state = 0) override { stream_.clear(kvStateToStandard(state)); }

protected:
    // A null buffer leaves the stream bad.
    explicit KvStandardStream(std::streambuf* buffer) : stream_(nullptr) {
        // Numbers of the portable text form must not follow the program's locale. The
        // locale is set before the buffer is attached so the caller's buffer keeps its own.
        stream_.imbue(std::locale::classic());
        stream_.rdbuf(buffer);
    }

    Standard& standard() { return stream_; }
    std::streambuf* buffer() const { return stream_.rdbuf(); }

    // Takes up to n bytes, refilling until n arrived or nothing more comes; returns the
    // count obtained. The state is left alone.
    size_t takeBytes(void* to, size_t n) {
        std::streambuf* source = buffer();
        char* out = static_cast<char*>(to);
        size_t got = 0;
        while (source && got < n) {
            std::streamsize k = source->sgetn(out + got, static_cast<std::streamsize>(n - got));
            if (k <= 0)
                break;
            got += static_cast<size_t>(k);
        }
        return got;
    }

    // Places n bytes, retrying after a flush while the buffer accepts some; a shortfall
    // sets failure.
    bool putBytes(const void* from, size_t n) {
        std::streambuf* sink = buffer();
        const char* in = static_cast<const char*>(from);
        size_t placed = 0;
        bool flushed = false;
        while (sink && placed < n) {
            std::streamsize k = sink->sputn(in + placed, static_cast<std::streamsize>(n - placed));
            if (k > 0) {
                placed += static_cast<size_t>(k);
                flushed = false;
            } else if (flushed || sink->pubsync() == -1) {
                break;
            } else {
                flushed = true;
            }
        }
        if (placed == n)
            return true;
        this->setstate(KvStreamState::kFail);
        return false;
    }

private:
    Standard stream_;
};
