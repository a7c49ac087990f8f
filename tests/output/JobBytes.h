// The bytes of a job as the job readers read them: a job in memory, or a job of any size
// whose bytes a fetch brings in (the host's dump reads a file so), of which only a window
// is held at a time. The readers read forwards and look a little ahead; a byte outside the
// window brings a new window in, so any read is right, and reading forwards is cheap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class JobBytes {
public:
    // Fills into with count bytes from offset at, all of them, or throws (a read error, a
    // file that became shorter): the reader stops where it is.
    using Fetch = std::function<void(uint64_t at, char* into, size_t count)>;
    // The most bytes a window holds, and so the most that view() hands out at once.
    static constexpr size_t kWindow = size_t{1} << 20;
    static constexpr size_t npos = std::string_view::npos;

    explicit JobBytes(std::string_view bytes)
        : size_(bytes.size()), window_(bytes.data()), length_(bytes.size()) {}
    JobBytes(const uint8_t* bytes, size_t size)
        : JobBytes(std::string_view(reinterpret_cast<const char*>(bytes), size)) {}
    JobBytes(size_t size, Fetch fetch) : size_(size), fetch_(std::move(fetch)) {}
    JobBytes(const JobBytes&) = delete;
    JobBytes& operator=(const JobBytes&) = delete;

    size_t size() const { return size_; }
    // The byte at `at`; 0 past the end.
    char operator[](size_t at) const {
        if (at - base_ < length_)
            return window_[at - base_];
        const std::string_view one = view(at, 1);
        return one.empty() ? '\0' : one.front();
    }
    uint8_t byte(size_t at) const { return static_cast<uint8_t>((*this)[at]); }

    // The bytes from at on: count of them, or as many as the job and a window hold. Valid
    // until the next call.
    std::string_view view(size_t at, size_t count) const {
        at = std::min(at, size_);
        count = std::min(count, size_ - at);
        if (at < base_ || at + count > base_ + length_)
            Bring(at, count);
        return std::string_view(window_ + (at - base_), std::min(count, base_ + length_ - at));
    }
    // The bytes from at to the window's end, at least `least` of them (fewer at the job's end):
    // a reader that goes through the bytes (a search) takes what the window holds before it
    // brings the next one in. (Asking for a whole window from at would bring one in at nearly
    // every search, each a read of a window's bytes for the few a short item takes.) Valid
    // until the next call.
    std::string_view held(size_t at, size_t least) const {
        at = std::min(at, size_);
        least = std::min(least, size_ - at);
        if (at < base_ || at + least > base_ + length_)
            Bring(at, least, true);
        return std::string_view(window_ + (at - base_), base_ + length_ - at);
    }
    // count bytes from at (fewer at the job's end), whatever their number.
    std::string substr(size_t at, size_t count) const {
        at = std::min(at, size_);
        count = std::min(count, size_ - at);
        std::string bytes;
        bytes.reserve(count);
        while (count > 0) {
            const std::string_view part = view(at, count);
            bytes.append(part);
            at += part.size();
            count -= part.size();
        }
        return bytes;
    }
    // Whether text stands at `at`.
    bool has(size_t at, std::string_view text) const {
        return at <= size_ && text.size() <= size_ - at && view(at, text.size()) == text;
    }
    // The first place at or after from where text stands, or npos.
    size_t find(std::string_view text, size_t from = 0) const {
        if (text.empty() || text.size() > kWindow)
            return text.empty() && from <= size_ ? from : npos;
        while (from < size_ && text.size() <= size_ - from) {
            const std::string_view part = held(from, text.size());
            const size_t found = part.find(text);
            if (found != npos)
                return from + found;
            if (from + part.size() == size_)
                break;
            // The next window takes in a text that begins at this one's end.
            from += part.size() - std::min(part.size() - 1, text.size() - 1);
        }
        return npos;
    }
    size_t find(char c, size_t from = 0) const { return find(std::string_view(&c, 1), from); }
    // The last place where text stands wholly before `before`, or npos.
    size_t rfind(std::string_view text, size_t before) const {
        before = std::min(before, size_);
        if (text.empty() || text.size() > kWindow / 2)
            return npos;
        while (before >= text.size()) {
            const size_t start = before > kWindow ? before - kWindow : 0;
            const std::string_view part = view(start, before - start);
            const size_t found = part.rfind(text, part.size() - text.size());
            if (found != npos)
                return start + found;
            if (start == 0)
                break;
            before = start + text.size() - 1;
        }
        return npos;
    }

private:
    // Brings in the window that holds [at, at + count) or, for more than a window, its
    // beginning. A search goes forwards whatever the window held before.
    void Bring(size_t at, size_t count, bool forwards = false) const {
        if (!fetch_) // a job in memory holds every byte: nothing is outside it
            return;
        size_t start = at;
        if (count < kWindow / 2 && at < base_ && !forwards)
            // Backwards (the search for a footer): the window ends with what is asked for.
            start = at + count > kWindow ? at + count - kWindow : 0;
        else if (count < kWindow / 2)
            // Forwards: a reader that looks back a little (an item's start) finds it held.
            start = at - std::min<size_t>(at, 4096);
        const size_t length = std::min(kWindow, size_ - start);
        held_.resize(kWindow);
        base_ = start;
        length_ = 0;
        window_ = held_.data();
        fetch_(start, held_.data(), length);
        length_ = length;
    }

    size_t size_;
    Fetch fetch_;
    mutable std::vector<char> held_;
    mutable size_t base_ = 0;
    mutable const char* window_ = nullptr;
    mutable size_t length_ = 0;
};
