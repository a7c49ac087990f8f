/*
 * Defines the catalogued message records and builds the heap-owned text of formatted messages.
 * Each record accessor returns a function-local static record, made on its first call and shared
 * by every later caller. KvFormattedMessage fills a stack buffer with vsnprintf from a record's
 * format. It then keeps a malloc'd copy made by copyText, which every constructor and the
 * assignment use, so each message owns its text until the destructor frees it.
 */
#include "kv/KvMessage.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTools = "kvtools7.0";
constexpr const char* kCore = "kvcore7.0";

// A null text is copied as empty. Longer texts are cut at kMaxLength, so a 600-character text
// keeps 503. If malloc fails the answer is null, so text() can be null.
char* copyText(const char* text) {
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    if (n > KvFormattedMessage::kMaxLength)
        n = KvFormattedMessage::kMaxLength;
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy) {
        std::memcpy(copy, text, n);
        copy[n] = 0;
    }
    return copy;
}

} // namespace

// Expands to an accessor whose static record is built once, on its first call, under the
// language's guarantee of one-time local static initialisation.
#define KV_RECORD(Owner, Name, catalog, number, text)                                              \
    const KvMessageRecord& Owner::Name() {                                                         \
        static const KvMessageRecord record{catalog, number, text};                                \
        return record;                                                                             \
    }

KV_RECORD(KvToolsMessages, AllocOut, kTools, 0x2000,
          "[ALLOCOUT] %s destructor called with allocation outstanding")
KV_RECORD(KvToolsMessages, BadRe, kTools, 0x2001,
          "[BADRE] Attempt to use invalid regular expression")
KV_RECORD(KvToolsMessages, Crabs, kTools, 0x2002,
          "[CRABS] KvFactory: attempting to create abstract class with ID %hu (0x%hx)")
KV_RECORD(KvToolsMessages, FList, kTools, 0x2003,
          "[FLIST] Free list size error: expected %ld, got %ld")
KV_RECORD(KvToolsMessages, Id, kTools, 0x2004, "[ID] Unexpected class ID %hu; should be %hu")
KV_RECORD(KvToolsMessages, Index, kTools, 0x2005, "[INDEX] Index (%u) out of range [0->%u]")
KV_RECORD(KvToolsMessages, Lock, kTools, 0x2006, "[LOCK] Locked object deleted")
KV_RECORD(KvToolsMessages, LongIndex, kTools, 0x2007,
          "[LONGINDEX] Long index (%lu) out of range [0->%lu]")
KV_RECORD(KvToolsMessages, Magic, kTools, 0x2008, "[MAGIC] Bad magic number: %ld (should be %ld)")
KV_RECORD(KvToolsMessages, Nevecl, kTools, 0x2009, "[NEVECL] Unequal vector lengths: %u versus %u")
KV_RECORD(KvToolsMessages, NoCreate, kTools, 0x200a,
          "[NOCREATE] KvFactory: no create function for class with ID %hu (0x%hx)")
KV_RECORD(KvToolsMessages, NotAllow, kTools, 0x200b,
          "[NOTALLOW] Function not allowed for derived class")
KV_RECORD(KvToolsMessages, ReadErr, kTools, 0x200c, "[READERR] Read error")
KV_RECORD(KvToolsMessages, Ref, kTools, 0x200d, "[REF] Bad persistence reference")
KV_RECORD(KvToolsMessages, SeekErr, kTools, 0x200e, "[SEEKERR] Seek error")
KV_RECORD(KvToolsMessages, Stream, kTools, 0x200f, "[STREAM] Bad input stream")
KV_RECORD(KvToolsMessages, Substring, kTools, 0x2010,
          "[SUBSTRING] Illegal substring (%d, %u) from %u element KvCString")
KV_RECORD(KvToolsMessages, Unlock, kTools, 0x2011, "[UNLOCK] Improper use of locked object")
KV_RECORD(KvToolsMessages, WriteErr, kTools, 0x2012, "[WRITEERR] Write error")
KV_RECORD(KvToolsMessages, IndexErr, kTools, 0x2013,
          "[INDEXERR] Illegal Index (%u) for collection or string with %u elements")
KV_RECORD(KvToolsMessages, NposIndex, kTools, 0x2014,
          "[NPOSINDEX] The value KV_NPOS cannot be used as an index.")
KV_RECORD(KvToolsMessages, NoPersist, kTools, 0x2015,
          "[NOPERSIST] Persistence not implemented for type %s.")

KV_RECORD(KvCoreMessages, Eof, kCore, 0x1000, "[EOF] EOF on input")
KV_RECORD(KvCoreMessages, Generic, kCore, 0x1001, "[GENERIC] Generic error number %d; %s")
KV_RECORD(KvCoreMessages, InvAddr, kCore, 0x1002, "[INVADDR] Invalid address: %lx")
KV_RECORD(KvCoreMessages, Lock, kCore, 0x1003, "[LOCK] Unable to lock memory")
KV_RECORD(KvCoreMessages, NoInit, kCore, 0x1004,
          "[NOINIT] Memory allocated without being initialized")
KV_RECORD(KvCoreMessages, NoMem, kCore, 0x1005, "[NOMEM] No memory")
KV_RECORD(KvCoreMessages, OpErr, kCore, 0x1006, "[OPERR] Could not open file %s")
KV_RECORD(KvCoreMessages, OutAlloc, kCore, 0x1007,
          "[OUTALLOC] Memory released with allocations still outstanding")
KV_RECORD(KvCoreMessages, Overflow, kCore, 0x1008,
          "[OVFLOW] Overflow error -> \"%.*s\" <- (%u max characters)")
KV_RECORD(KvCoreMessages, Stream, kCore, 0x1009, "[STREAM] Bad input stream")
KV_RECORD(KvCoreMessages, SynStream, kCore, 0x100a,
          "[SYNSTREAM] Syntax error in input stream: expected %s, got %s")

#undef KV_RECORD

void KvFormattedMessage::format(const char* format, ...) {
    // kMaxLength + 1 bytes let vsnprintf write kMaxLength characters and the terminator; longer
    // output is cut there.
    char buffer[kMaxLength + 1];
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is a record's text, not a literal, so the warning about non-literal formats is
    // silenced around this call alone.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
#pragma GCC diagnostic pop
    va_end(args);
    // A negative result means formatting failed, so the message becomes empty instead of trusting
    // the buffer.
    if (n < 0)
        buffer[0] = 0;
    // text_ is not freed first because format runs only from the constructor, where text_ starts
    // null.
    text_ = copyText(buffer);
}

KvFormattedMessage::KvFormattedMessage(const char* text) : text_(copyText(text)) {}

// Copies take their own allocation, so each message frees only its own text.
KvFormattedMessage::KvFormattedMessage(const KvFormattedMessage& other)
    : text_(copyText(other.text_)) {}

KvFormattedMessage& KvFormattedMessage::operator=(const KvFormattedMessage& other) {
    // Without this check, free would release other.text_ before it was copied.
    if (this != &other) {
        std::free(text_);
        text_ = copyText(other.text_);
    }
    return *this;
}

KvFormattedMessage::~KvFormattedMessage() { std::free(text_); }
