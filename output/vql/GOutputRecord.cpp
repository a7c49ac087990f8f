#include "output/vql/GOutputRecord.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

void fail(GOutputRecord* record, int16_t code) {
    record->errorCode = code;
    if (record->errorCount < std::numeric_limits<int16_t>::max())
        ++record->errorCount;
}

void empty(GOutputRecord* record) {
    record->bytesFree = record->size;
    record->writePosition = record->buffer;
}

// Makes room for at least one byte by handing the full buffer to the sink.
void handOver(GOutputRecord* record) {
    record->sink->Flush(record, record->userWord, record->buffer, record->size - record->bytesFree);
    empty(record);
}

} // namespace

GOutputRecord* OutputRecordCreate(int32_t size, GOutputRecordSink* sink, uint32_t userWord) {
    auto* record = new (std::nothrow) GOutputRecord{};
    if (record == nullptr)
        return nullptr;
    record->sink = sink;
    record->userWord = userWord;
    if (sink == nullptr) {
        fail(record, kOutputRecordNoSink);
        return record;
    }
    if (size <= 0) {
        fail(record, kOutputRecordZeroSize);
        return record;
    }
    record->buffer = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    if (record->buffer == nullptr) {
        fail(record, kOutputRecordOutOfMemory);
        return record;
    }
    record->size = size;
    record->end = record->buffer + size;
    empty(record);
    return record;
}

uint32_t OutputRecordDestroy(GOutputRecord* record) {
    if (record == nullptr)
        return 0;
    const uint32_t total = record->totalWritten;
    delete[] record->buffer;
    delete record;
    return total;
}

void OutputRecordFlush(GOutputRecord* record) {
    if (record == nullptr || record->sink == nullptr)
        return;
    handOver(record);
}

void OutputRecordWrite(GOutputRecord* record, const void* bytes, uint32_t count) {
    if (record == nullptr)
        return;
    const auto* from = static_cast<const uint8_t*>(bytes);
    while (count > 0 && record->errorCode == 0) {
        if (record->bytesFree < 1)
            handOver(record);
        const uint32_t part = std::min<uint32_t>(count, uint32_t(record->bytesFree));
        std::memcpy(record->writePosition, from, part);
        record->writePosition += part;
        record->bytesFree -= int32_t(part);
        record->totalWritten += part;
        from += part;
        count -= part;
    }
}

void OutputRecordWriteThrough(GOutputRecord* record, const void* bytes, uint32_t count) {
    if (record == nullptr)
        return;
    const auto* from = static_cast<const uint8_t*>(bytes);
    // The rounds of OutputRecordWrite, except that a whole buffer's worth going into an empty
    // record with more bytes behind it would only be copied in to be handed over by the next
    // round: it is handed over from the caller's bytes, the record looking as it would then.
    // As in a plain write, a round copies its part in even when the hand-over before it
    // failed, and no round follows a failure.
    while (count > 0 && record->errorCode == 0) {
        if (record->bytesFree < 1)
            handOver(record);
        const auto size = uint32_t(record->size);
        while (record->errorCode == 0 && record->bytesFree == record->size && count > size) {
            record->totalWritten += size;
            record->bytesFree = 0;
            record->writePosition = record->end;
            record->sink->Flush(record, record->userWord, from, int32_t(size));
            empty(record);
            from += size;
            count -= size;
        }
        const uint32_t part = std::min<uint32_t>(count, uint32_t(record->bytesFree));
        std::memcpy(record->writePosition, from, part);
        record->writePosition += part;
        record->bytesFree -= int32_t(part);
        record->totalWritten += part;
        from += part;
        count -= part;
    }
}

void OutputRecordPutByte(GOutputRecord* record, uint8_t byte) {
    if (record == nullptr || record->errorCode != 0)
        return;
    if (record->bytesFree < 1)
        handOver(record);
    *record->writePosition++ = byte;
    --record->bytesFree;
    ++record->totalWritten;
}

void OutputRecordCommit(GOutputRecord* record, uint32_t count) {
    if (record == nullptr || record->errorCode != 0)
        return;
    const uint32_t part =
        std::min<uint32_t>(count, uint32_t(std::max<int32_t>(record->bytesFree, 0)));
    record->writePosition += part;
    record->bytesFree -= int32_t(part);
    record->totalWritten += part;
}
