// Whole-stream zlib compression, as the compressed settings tree of the settings record
// uses it.
//
// Streams: both operations read a standard input stream whole, measuring it by seeking to
// its end and reading from position 0, so the input must be seekable. Compress writes at
// position 0 of a seekable output stream whose end (seekp(0, end)) marks the room it
// offers, as a stream over a fixed buffer (a settings record's private part) does; it
// writes nothing unless all of the compressed data fits. Uncompress writes at the output
// stream's current position and needs no seeking. Neither owns a stream nor throws.
//
// Compress keeps a zlib stream for each thread that calls it, and the last two inputs with
// their compressed bytes, which answer the same input again: the bytes are always those
// of zlib's compress() at the default level. Uncompress keeps an inflate stream for each
// thread likewise, and answers as zlib's uncompress().
//
// CompressBytes and UncompressBytes do the same over memory the caller holds, with the same
// streams and the same bytes, for callers that have their data in buffers already and would
// otherwise copy it into streams and out again.
#pragma once

#include <cstddef>
#include <iosfwd>

class GStreamCompressor {
public:
    // The most that Uncompress inflates.
    static constexpr size_t kMaxInflatedSize = 16000;

    virtual ~GStreamCompressor() = default;

    // zlib at its default level. False when zlib fails, which includes input that does
    // not shrink (the compressed data may be no longer than the input), when the output
    // offers less room than the compressed data (nothing is then written), and when the
    // output stream cannot be measured or fails while writing.
    [[nodiscard]] static bool Compress(std::istream& input, std::ostream& output);

    // Inflates at most kMaxInflatedSize bytes. The bytes that zlib produced are written
    // even when it fails (data that inflates to more than the limit leaves its first
    // kMaxInflatedSize bytes), so the output is only to be used after a true result.
    [[nodiscard]] static bool Uncompress(std::istream& input, std::ostream& output);

    // Compress over memory: the compressed length, with the bytes written at output, when
    // zlib succeeds, the data shrinks and all of it fits in room bytes; otherwise 0, and
    // nothing is written.
    [[nodiscard]] static size_t CompressBytes(const void* input, size_t size, void* output,
                                              size_t room);
    // Uncompress over memory, into room bytes: true, with the inflated length, when the data
    // inflates whole into them; false for data that is damaged, cut short or inflates to
    // more (what was inflated may then have been written, and length says how much).
    [[nodiscard]] static bool UncompressBytes(const void* input, size_t size, void* output,
                                              size_t room, size_t& length);
    // The same, also telling how many of the input's bytes the compressed data takes when it
    // inflates whole: a reader that finds fewer than it was given knows that the size it was
    // given is not the data's.
    [[nodiscard]] static bool UncompressBytes(const void* input, size_t size, void* output,
                                              size_t room, size_t& length, size_t& consumed);
};
