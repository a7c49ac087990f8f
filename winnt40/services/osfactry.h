// The operating-system factory: the one place through which the framework reaches the
// operating system. It creates the per-printer objects, opens persistence streams, makes the
// lock objects, reads the locale from win.ini, reads and writes the printer's private data in
// the spooler (binary values in chunks of 248 bytes), reads the registry, builds unique file
// names and knows the module's directory. There is one instance per process, made by the
// library entry (GUIOSFactory, winnt40/GUIOSFactory.h); its source name in critical-error
// reports is "osfactry".
//
// GOSFactory holds the operations that need nothing but the system; GWinOSFactory adds the
// lock kind, GUIOSFactory what only the user-interface module knows (where a printer's stored
// model lies, which printer handle an object uses, how to make the per-printer object).
//
// Printer-data operations take the printer handle from GetPrinterHandle. The DWORD and binary
// ones, when it is null, open the printer by the object's printer name with all access and
// close it again; the string ones use the handle as it is. Every printer-data operation
// answers 0 (or the default) on any spooler failure and leaves no printer handle open.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class GCharConverter;
class GDriverInterface;
class GDriverObjectBase;
class GFontWidthSource;
class GJobOSObject;
class GPrinterContext;
class GPrinterDataAccessor;
class GInputStreamHolder;
class GLocaleInfo;
class GOSLock;
class GOutputStreamHolder;
class GPrinterKey;
class MPersistentObject;
struct GOsVersionInfo;

// A calendar time as the factory's clock gives it: eight 16-bit fields.
struct GTimeRecord {
    WORD year;
    WORD month; // 1-12
    WORD day;   // of the month
    WORD hour;
    WORD minute;
    WORD second;
    WORD zero;
    WORD dayOfWeek; // 0 = Sunday
};
static_assert(sizeof(GTimeRecord) == 16);

class GOSFactory {
public:
    // Binary printer data is stored in values of at most this many bytes.
    static constexpr DWORD kChunkSize = 248;
    // A chunk count above this is taken for damage: no printer's data is that large.
    static constexpr DWORD kMaxChunks = 0x10000;
    // Attempts of MakeUniqueFileName before it gives up.
    static constexpr int kUniqueNameAttempts = 1000;

    // The process's factory, or null before the library entry made one.
    static GOSFactory* Instance();

    // The process's factory is deleted when the library is unloaded; deleting it earlier
    // leaves the process without one.
    virtual ~GOSFactory();
    GOSFactory(const GOSFactory&) = delete;
    GOSFactory& operator=(const GOSFactory&) = delete;

    // --- Objects and streams ---
    // The per-printer object for the printer the key names, or null.
    virtual GDriverInterface* CreateDriverObject(const GPrinterKey& key);
    // The rendering side's device object; this module makes none.
    virtual GDriverObjectBase* CreateDeviceObject(const GPrinterKey& key);
    virtual MPersistentObject* ResolveObject(MPersistentObject* object);
    // What the rendering side has the factory make: the job command builder's
    // operating-system object, a font's width source and the character code converter (the
    // caller owns each). This module makes none of them: each answers null.
    virtual GJobOSObject* NewJobOSObject();
    virtual GFontWidthSource* NewFontWidthSource();
    virtual GCharConverter* NewCharConverter();
    // New stream holders (winnt40 callers delete them), or null without memory. File names
    // are Windows-style paths.
    virtual GInputStreamHolder* OpenMemoryInput(const void* buffer, DWORD length, int kind);
    virtual GInputStreamHolder* OpenFileInput(const KvWString& fileName, int kind);
    virtual GOutputStreamHolder* OpenMemoryOutput(void* buffer, DWORD length, int kind);
    virtual GOutputStreamHolder* OpenFileOutput(const KvWString& fileName, int kind);

    // --- Locks ---
    // Sets *lock to a new lock unless it is set already; the check and the setting happen
    // under the factory lock, so that two threads making one lock get the same.
    // *lock stays null when no lock can be made.
    virtual void MakeLock(GOSLock** lock);
    // A new lock, or null.
    virtual GOSLock* NewLock() = 0;

    // --- The module ---
    virtual void SetModuleHandle(HINSTANCE module);
    virtual HINSTANCE GetModuleHandle();
    // The module file's directory without a trailing separator, learnt on first success.
    virtual void GetModuleDirectory(KvWString& directory);

    // --- System values ---
    // The local time, the universal time and the local offset (local minus universal, in
    // minutes); 0 when the clock or the zone cannot be read.
    virtual BOOL GetTimeStamp(GTimeRecord& local, GTimeRecord& universal, SHORT& offset);
    virtual void GetOsVersion(GOsVersionInfo& info);
    // A new record of win.ini [Intl], each missing value at its default; null without memory.
    virtual GLocaleInfo* ReadLocaleInfo();
    virtual void GetRegistryString(KvWString& text, const KvWString& keyPath,
                                   const KvWString& valueName, const KvWString& byDefault);
    virtual DWORD GetRegistryDword(const KvWString& keyPath, const KvWString& valueName,
                                   DWORD byDefault);
    virtual BOOL RegistryKeyExists(const KvWString& keyPath);

    // --- Files ---
    // The printer-data value "TempDirectoryLocation", else the environment's TMP, else TEMP,
    // else "\SystemRoot\System32\Spool\Printers".
    virtual void GetSpoolTempDirectory(KvWString& directory, GPrinterContext& object);
    // A name in directory made from the template (TempNameTemplate when empty), each "&"
    // replaced by a random digit or capital letter, that names no file; with create, the
    // empty file is made too. 0, and an empty name, when no such name was found.
    virtual BOOL MakeUniqueFileName(KvWString& name, const KvWString& directory,
                                    const KvWString& nameTemplate, BOOL create);
    virtual void SeedRandom();
    // 0 to 32767.
    virtual int Random();
    virtual BOOL FileExists(const KvWString& fileName);
    virtual BOOL CreateEmptyFile(const KvWString& fileName);
    virtual WCHAR PathSeparator();
    virtual void TempNameTemplate(KvWString& text);

    // --- Memory ---
    virtual void* Allocate(size_t size);
    virtual void Free(void* block);
    // Working buffers of 65,536 bytes and more: zero-filled, or null.
    virtual void* AllocateLarge(size_t size);
    virtual void FreeLarge(void* block);

    // --- Printer data ---
    // A new accessor of the object's printer data (the caller deletes it), or null.
    virtual GPrinterDataAccessor* OpenPrinterData(GPrinterContext& object);
    virtual BOOL SetPrinterDataDword(GPrinterContext& object, const KvWString& name, DWORD value);
    virtual BOOL SetPrinterDataString(GPrinterContext& object, const KvWString& name,
                                      const KvWString& text);
    // The count of chunks (size / 248 + 1) under the plain name, then the chunks under
    // "<name>:<i>".
    virtual BOOL SetPrinterDataBinary(GPrinterContext& object, const KvWString& name,
                                      const void* data, DWORD size);
    // Removes the value: 1 when it is gone, also when it was never there.
    virtual BOOL DeletePrinterData(GPrinterContext& object, const KvWString& name);
    // Writes the object into a buffer (as a tagged settings tree when the printer's model
    // says so, else by the class library's persistence) and stores it as binary data. 0,
    // storing nothing, when it cannot be written whole. The form is the object's printer's
    // own, asked of its model at each call: one process serves printers whose models differ.
    virtual BOOL StoreObject(GPrinterContext& object, const KvWString& name,
                             MPersistentObject& stored);
    virtual DWORD GetPrinterDataDword(GPrinterContext& object, const KvWString& name,
                                      DWORD byDefault);
    // The same number, or nothing where GetPrinterDataDword would give its default (a missing
    // value, one of another type or length): a caller that must tell a missing value from a
    // stored one reads once, with no default that a stored value could equal.
    std::optional<DWORD> StoredPrinterDataDword(GPrinterContext& object, const KvWString& name);
    virtual void GetPrinterDataString(KvWString& text, GPrinterContext& object,
                                      const KvWString& name, const KvWString& byDefault);
    // Without a buffer (or with size 0) got is the room needed, count x 248; else the chunks
    // are read in order when that room fits in size, and got is the length read.
    virtual BOOL GetPrinterDataBinary(GPrinterContext& object, const KvWString& name, void* buffer,
                                      DWORD size, DWORD& got);
    // A new object restored from what StoreObject stored under the name, or null. A tree is
    // read against the model of the object's printer, so that it keeps every setting that
    // printer holds, whichever printers the process served before; one whose read met damage
    // (GSettingsTreeReader::Damage) is no such object, and its damage is said in damage when
    // given.
    virtual MPersistentObject* RestoreObject(GPrinterContext& object, const KvWString& name,
                                             std::string* damage = nullptr);
    // The two steps of RestoreObject, for a caller that keeps what it restored while the
    // bytes stay the same: the bytes stored under the name, its chunks one after another (0
    // when they cannot be read whole), and a new object read from such bytes, or null (with
    // the damage its read met, when given). A name without a stored count is nothing stored
    // (0), where a stored count of no chunks is stored and empty.
    BOOL ReadPrinterDataBinary(GPrinterContext& object, const KvWString& name,
                               std::vector<BYTE>& bytes);
    MPersistentObject* RestoreObjectFrom(GPrinterContext& object, const KvWString& name,
                                         const BYTE* bytes, DWORD length,
                                         std::string* damage = nullptr);
    virtual HANDLE GetPrinterHandle(GPrinterContext& object) = 0;

    // --- The user-interface module's own ---
    // The file of the printer's stored model (the driver's data file); empty when unknown.
    virtual void GetStoreName(KvWString& name, GPrinterContext& object) = 0;

protected:
    // Records the new factory as the process's, deleting one recorded before.
    GOSFactory();

    // Guards MakeLock; made by the derived factory. Null when it could not be made.
    GOSLock* factoryLock_ = nullptr;

private:
    // Whether the object stored under name is a tagged settings tree: as the printer's model
    // says (attribute 940 under 366 under 359 of its configuration; without a model, no),
    // except for the paper-handling devices.
    static bool StoresAsTree(GPrinterContext& object, const KvWString& name);
    // Writes stored into holder's stream as tree or by the class library; whether it was
    // written whole.
    static bool WriteObject(MPersistentObject& stored, GOutputStreamHolder& holder, bool tree);
    // Reads count chunks stored under the name into bytes (size bytes of room): 0 when one
    // is missing or not binary, else 1 with the length read in got.
    static BOOL ReadChunks(HANDLE printer, const KvWString& name, DWORD count, BYTE* bytes,
                           DWORD size, DWORD& got);

    HINSTANCE module_ = nullptr;
    std::mutex moduleDirectoryLock_;
    KvWString moduleDirectory_;
    std::atomic<bool> seeded_{false};
};

// The factory of the Windows services: its locks are semaphore locks.
class GWinOSFactory : public GOSFactory {
public:
    GWinOSFactory();
    ~GWinOSFactory() override;

    GOSLock* NewLock() override;
};
