/*
 * Packs and unpacks bits through one pending byte, current_, in which mask_ marks the next bit to
 * fill or read. Writes fill that byte from its high bit down and send it through the stream buffer
 * once all 8 bits are used. Reads fetch a new byte whenever mask_ is back at 0x80. Every failure
 * goes through fail(), which clears ok_ for good. Flush pads and sends a partial byte, then
 * detaches the output, so it has to come after the last write; the destructor calls it only while
 * an output is still attached.
 */
#include "persist/GBitStream.h"

#include <algorithm>
#include <bit>
#include <istream>
#include <ostream>

namespace {

// Bits left to use in a byte whose next bit is `mask` (0x80: all 8).
unsigned bitsLeft(uint8_t mask) { return static_cast<unsigned>(std::countr_zero(mask)) + 1; }

// The inverse of bitsLeft: for example 3 left gives 0x04, whose countr_zero 2 plus 1 is 3 again.
uint8_t maskFor(unsigned left) { return static_cast<uint8_t>(1u << (left - 1)); }

} // namespace

GBitStream::GBitStream(std::istream& input)
    : input_(&input), ok_(input.rdbuf() != nullptr && !input.fail()) {}

GBitStream::GBitStream(std::ostream& output)
    : output_(&output), ok_(output.rdbuf() != nullptr && !output.fail()) {}

GBitStream::~GBitStream() {
    if (output_)
        Flush();
}

// Answers false so that callers can end with `return fail();`.
bool GBitStream::fail() {
    ok_ = false;
    return false;
}

bool GBitStream::WriteBit(unsigned bit) { return WriteBits(bit ? 1 : 0, 1); }

bool GBitStream::WriteBits(DWORD value, unsigned count) {
    if (!ok_ || !output_)
        return fail();
    while (count > 0) {
        unsigned room = bitsLeft(mask_);
        unsigned n = std::min(room, count);
        count -= n;
        // Counts above 32 write zeros for the bits a DWORD does not have.
        DWORD bits = count >= 32 ? 0 : (value >> count) & ((1u << n) - 1);
        // The n bits go just below the bits already used. Worked case: on a fresh byte (room 8),
        // value 5 with count 3 gives bits 5 shifted left by 5, so the byte is 0xA0, room is 5 and
        // mask_ is 0x10.
        current_ = static_cast<uint8_t>(current_ | (bits << (room - n)));
        room -= n;
        if (room > 0) {
            mask_ = maskFor(room);
            continue;
        }
        // The pending byte is reset before the result is checked, so a failed write still leaves
        // the bit state fresh.
        int written = output_->rdbuf()->sputc(static_cast<char>(current_));
        current_ = 0;
        mask_ = kFreshMask;
        if (written == std::char_traits<char>::eof()) {
            output_->setstate(std::ios::badbit);
            return fail();
        }
    }
    return true;
}

bool GBitStream::ReadBits(DWORD& value, unsigned count) {
    value = 0;
    if (!ok_ || !input_)
        return fail();
    while (count > 0) {
        if (mask_ == kFreshMask) {
            int next = input_->rdbuf()->sbumpc();
            if (next == std::char_traits<char>::eof()) {
                input_->setstate(std::ios::eofbit | std::ios::failbit);
                value = 0;
                return fail();
            }
            current_ = static_cast<uint8_t>(next);
        }
        unsigned left = bitsLeft(mask_);
        unsigned n = std::min(left, count);
        left -= n;
        // Earlier bits move up by n, and the n bits just above the `left` remaining ones are
        // appended. On a fresh byte 0xA0, reading 3 bits gives 5 and leaves mask_ at 0x10.
        value = (value << n) | ((current_ >> left) & ((1u << n) - 1));
        count -= n;
        mask_ = left > 0 ? maskFor(left) : kFreshMask;
    }
    return true;
}

bool GBitStream::Flush() {
    if (!output_)
        return fail();
    // A byte is pending only when some of its bits are used; its unused low bits are still 0
    // because current_ was reset after the last byte was sent.
    if (ok_ && mask_ != kFreshMask) {
        if (output_->rdbuf()->sputc(static_cast<char>(current_)) == std::char_traits<char>::eof()) {
            output_->setstate(std::ios::badbit);
            fail();
        }
    }
    current_ = 0;
    mask_ = kFreshMask;
    // The stream is flushed even after an earlier failure. Clearing output_ afterwards keeps the
    // destructor from flushing a second time.
    if (output_->flush().fail())
        fail();
    output_ = nullptr;
    return ok_;
}
