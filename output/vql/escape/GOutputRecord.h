// The VQL driver's output buffer: one record that collects a job's bytes in a fixed buffer
// and hands every full buffer, and every flush, to a sink that its owner supplies.
//
// A record is clean (error code 0: bytes are stored) or failed (every byte is dropped). A
// record made without a sink or with no room at all is handed out failed, so that its owner
// can run as usual and nothing reaches a sink that is not there. Every operation takes a null
// record and does nothing with it: a driver whose record could not be made still answers
// its commands.
#pragma once

#include <cstdint>

struct GOutputRecord;

// Receives the used bytes of the buffer (count may be 0), or, from OutputRecordWriteThrough,
// a full buffer's worth of the caller's bytes. The record is emptied after the call whatever
// the sink does.
class GOutputRecordSink {
public:
    virtual void Flush(GOutputRecord* record, uint32_t userWord, const uint8_t* bytes,
                       int32_t count) = 0;

protected:
    ~GOutputRecordSink() = default;
};

struct GOutputRecord {
    uint8_t* buffer;         // lies in the store; null in a failed record
    int32_t size;            // capacity in bytes
    int32_t bytesFree;       // room left
    uint8_t* writePosition;  // always buffer + (size - bytesFree)
    uint8_t* end;            // buffer + size
    uint32_t totalWritten;   // every byte stored since create
    int16_t errorCode;       // 0, or why the record drops its bytes
    int16_t errorCount;      // errors recorded since create
    GOutputRecordSink* sink; // where flushes go; null only in a record failed with -8
    uint32_t userWord;       // handed back to the sink on every call
    // Allocated by create, freed by destroy: size bytes, or more once OutputRecordReserve
    // asked for room past the buffer. The buffer starts at the store's start whenever the
    // record is emptied, and lies whole inside it.
    uint8_t* store;
    uint32_t storeSize;
};

constexpr int16_t kOutputRecordOutOfMemory = -4;
constexpr int16_t kOutputRecordZeroSize = -5;
constexpr int16_t kOutputRecordNoSink = -8;

// A record with an empty buffer of `size` bytes; null only when the record itself cannot be
// had. Without a sink it fails with -8, with a size of 0 or less with -5, and when the
// buffer cannot be had with -4.
GOutputRecord* OutputRecordCreate(int32_t size, GOutputRecordSink* sink, uint32_t userWord);
// Frees buffer and record without flushing; answers the total stored (0 for null).
uint32_t OutputRecordDestroy(GOutputRecord* record);
// Hands the used bytes to the sink (also none, also from a failed record), then empties the
// buffer.
void OutputRecordFlush(GOutputRecord* record);
// Stores the bytes, handing the full buffer to the sink before each byte that finds no room.
// A failed record drops them.
void OutputRecordWrite(GOutputRecord* record, const void* bytes, uint32_t count);
// The same hand-overs as OutputRecordWrite, of the same bytes and sizes, but a whole buffer's
// worth that would only pass through the buffer is handed to the sink straight from `bytes`
// whenever the record is or becomes empty, the record then standing as the plain write would
// leave it: for large writes whose bytes stay put until the call returns.
void OutputRecordWriteThrough(GOutputRecord* record, const void* bytes, uint32_t count);
void OutputRecordPutByte(GOutputRecord* record, uint8_t byte);
// Takes count bytes that the caller has put into the free room at the write position as
// written, at most the room there is; for bytes made in place instead of copied in. A failed
// record takes none.
void OutputRecordCommit(GOutputRecord* record, uint32_t count);
// Room for count bytes in one run from the write position on, reaching past the buffer's end
// where need be, for bytes that are made in place and then taken with
// OutputRecordCommitThrough; null for a null or failed record, and when the room cannot be
// had. Getting the room may move the buffer's bytes within the store. Any other operation on
// the record may overwrite what the room holds.
uint8_t* OutputRecordReserve(GOutputRecord* record, uint32_t count);
// Takes count bytes that the caller has made at the write position, in room from
// OutputRecordReserve, as written: the hand-overs, the record as the sink finds it, the
// counts and the failures are those of OutputRecordWrite of the same bytes, but each full
// buffer goes to the sink from where its bytes lie and the buffer moves on to the bytes
// behind it, so that none is copied.
void OutputRecordCommitThrough(GOutputRecord* record, uint32_t count);
