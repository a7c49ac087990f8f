// The class library's message catalogs and the formatted message built from a record.
#pragma once

#include <cstdint>

// One catalogued message: the catalog it belongs to, its number and the printf format
// that is its default text. Records are static and read-only.
struct KvMessageRecord {
    const char* catalog;
    uint32_t number;
    const char* text;
};

// Catalog "kvtools7.0", numbers 0x2000 to 0x2015.
struct KvToolsMessages {
    static const KvMessageRecord& AllocOut();  // 0x2000
    static const KvMessageRecord& BadRe();     // 0x2001
    static const KvMessageRecord& Crabs();     // 0x2002
    static const KvMessageRecord& FList();     // 0x2003
    static const KvMessageRecord& Id();        // 0x2004
    static const KvMessageRecord& Index();     // 0x2005
    static const KvMessageRecord& Lock();      // 0x2006
    static const KvMessageRecord& LongIndex(); // 0x2007
    static const KvMessageRecord& Magic();     // 0x2008
    static const KvMessageRecord& Nevecl();    // 0x2009
    static const KvMessageRecord& NoCreate();  // 0x200a
    static const KvMessageRecord& NotAllow();  // 0x200b
    static const KvMessageRecord& ReadErr();   // 0x200c
    static const KvMessageRecord& Ref();       // 0x200d
    static const KvMessageRecord& SeekErr();   // 0x200e
    static const KvMessageRecord& Stream();    // 0x200f
    static const KvMessageRecord& Substring(); // 0x2010
    static const KvMessageRecord& Unlock();    // 0x2011
    static const KvMessageRecord& WriteErr();  // 0x2012
    static const KvMessageRecord& IndexErr();  // 0x2013
    static const KvMessageRecord& NposIndex(); // 0x2014
    static const KvMessageRecord& NoPersist(); // 0x2015
};

// Catalog "kvcore7.0", numbers 0x1000 to 0x100a.
struct KvCoreMessages {
    static const KvMessageRecord& Eof();       // 0x1000
    static const KvMessageRecord& Generic();   // 0x1001
    static const KvMessageRecord& InvAddr();   // 0x1002
    static const KvMessageRecord& Lock();      // 0x1003
    static const KvMessageRecord& NoInit();    // 0x1004
    static const KvMessageRecord& NoMem();     // 0x1005
    static const KvMessageRecord& OpErr();     // 0x1006
    static const KvMessageRecord& OutAlloc();  // 0x1007
    static const KvMessageRecord& Overflow();  // 0x1008
    static const KvMessageRecord& Stream();    // 0x1009
    static const KvMessageRecord& SynStream(); // 0x100a
};

// A record's text formatted with printf-style arguments, owned on the heap. The
// arguments must match the record's conversions as printf reads them: %u and %hu take
// unsigned, %d takes int, %ld and %lu take long and unsigned long, %s a text. A text
// that would exceed kMaxLength characters is cut there.
class KvFormattedMessage {
public:
    static constexpr unsigned kMaxLength = 503;

    template <typename... Args>
    explicit KvFormattedMessage(const KvMessageRecord& record, Args... args) : text_(nullptr) {
        format(record.text, args...);
    }
    explicit KvFormattedMessage(const char* text);
    KvFormattedMessage(const KvFormattedMessage& other);
    KvFormattedMessage& operator=(const KvFormattedMessage& other);
    ~KvFormattedMessage();

    const char* text() const { return text_; }

private:
    void format(const char* format, ...);

    char* text_;
};
