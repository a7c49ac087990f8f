// The document events' road through the process-wide table of printer handles: a device
// context's creation (CREATEDCPRE) takes the printer's per-printer object from the driver
// server and keeps it under the printer handle until the context is deleted (DELETEDC), so
// that the document settings built for the context live as long as it does; every event in
// between runs on that object.
//
// Several device contexts may be made on one printer handle: the entry counts them and
// shares its object, which goes back to the driver server when the last of them is deleted
// (or when a creation fails). The table is touched only under its lock, and the driver
// server is asked outside it. While the table holds an entry, the keep-alive object knows a
// document is open.
#pragma once

#include "platform/kernel/WinTypes.h"

class GDriverServer;
class GModuleKeepAlive;
class GOSLock;
class GWordHashTable;

class GDocumentEventTable {
public:
    // What the table holds under a printer handle's key.
    struct Entry {
        HANDLE printer;
        DWORD cookie;
        DWORD contexts; // device contexts created on the handle and not yet deleted
    };

    // keepAlive may be null (nothing is told of open documents).
    GDocumentEventTable(GWordHashTable& table, GOSLock& lock, GDriverServer& server,
                        GModuleKeepAlive* keepAlive);

    // DrvDocumentEvent: the event's answer from the printer's object, or -1 when no object
    // can be had (or the handle has no entry).
    int Dispatch(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in, ULONG outSize,
                 PVOID out);

    // The entry of the printer handle, copied into found: false when there is none.
    bool Find(HANDLE printer, Entry& found);
    // The table's key of a printer handle.
    static DWORD KeyOf(HANDLE printer);
    // Empties a table of entries, freeing them (their cookies are not released).
    static void FreeEntries(GWordHashTable& table);

private:
    // The entry of the printer handle in the table (the lock held), or null.
    Entry* FindLocked(HANDLE printer);
    // Takes the object for a new device context on the handle: the entry's (counted once
    // more), or a new one from the driver server entered under the handle. 0 when none.
    DWORD Take(HANDLE printer);
    // One device context of the handle has gone: when it was the last, the entry is removed,
    // a job the object still has open ends as aborted, and the object goes back to the
    // driver server.
    void Give(HANDLE printer);
    bool Lock(DWORD line);
    void Unlock(DWORD line);

    GWordHashTable& table_;
    GOSLock& lock_;
    GDriverServer& server_;
    GModuleKeepAlive* keepAlive_;
};
