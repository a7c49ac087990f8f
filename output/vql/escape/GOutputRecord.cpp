#include "output/vql/escape/GOutputRecord.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// How many runs of the largest room asked for so far a store takes when it grows.
constexpr uint64_t kOutputRecordStoreRuns = 8;

void fail(GOutputRecord* record, int16_t code) {
    record->errorCode = code;
    if (record->errorCount < std::numeric_limits<int16_t>::max())
        ++record->errorCount;
}

void empty(GOutputRecord* record) {
    record->buffer = record->store;
    record->end = record->buffer + record->size;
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
    record->store = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    if (record->store == nullptr) {
        fail(record, kOutputRecordOutOfMemory);
        return record;
    }
    record->storeSize = uint32_t(size);
    record->size = size;
    empty(record);
    return record;
}

uint32_t OutputRecordDestroy(GOutputRecord* record) {
    if (record == nullptr)
        return 0;
    const uint32_t total = record->totalWritten;
    delete[] record->store;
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

uint8_t* OutputRecordReserve(GOutputRecord* record, uint32_t count) {
    if (record == nullptr || record->errorCode != 0 || record->store == nullptr)
        return nullptr;
    // Whatever part of the room is taken, the buffer that ends up holding the last bytes lies
    // before the room's end, and must still lie whole in the store: room for one more buffer
    // behind the run.
    const auto used = uint64_t(record->size - record->bytesFree);
    const uint64_t room = uint64_t(count) + uint64_t(record->size);
    const auto offset = uint64_t(record->writePosition - record->store);
    if (offset + room <= record->storeSize)
        return record->writePosition;
    uint8_t* store = record->store;
    if (used + room > record->storeSize) {
        // Room for several runs, so that the buffer travels through the store for a while
        // before its bytes have to be moved back to the start.
        const uint64_t wanted = (used + room) * kOutputRecordStoreRuns;
        if (wanted > std::numeric_limits<int32_t>::max())
            return nullptr;
        store = new (std::nothrow) uint8_t[size_t(wanted)];
        if (store == nullptr)
            return nullptr;
        std::memcpy(store, record->buffer, size_t(used));
        delete[] record->store;
        record->store = store;
        record->storeSize = uint32_t(wanted);
    } else {
        std::memmove(store, record->buffer, size_t(used));
    }
    record->buffer = store;
    record->end = store + record->size;
    record->writePosition = store + used;
    return record->writePosition;
}

void OutputRecordCommitThrough(GOutputRecord* record, uint32_t count) {
    if (record == nullptr)
        return;
    // The rounds of OutputRecordWrite with the bytes already in place: a full buffer is handed
    // over and the next one begins where it ended.
    while (count > 0 && record->errorCode == 0) {
        if (record->bytesFree < 1) {
            uint8_t* const next = record->end;
            record->sink->Flush(record, record->userWord, record->buffer,
                                record->size - record->bytesFree);
            record->buffer = next;
            record->end = next + record->size;
            record->bytesFree = record->size;
            record->writePosition = next;
        }
        const uint32_t part = std::min<uint32_t>(count, uint32_t(record->bytesFree));
        record->writePosition += part;
        record->bytesFree -= int32_t(part);
        record->totalWritten += part;
        count -= part;
    }
}
