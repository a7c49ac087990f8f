// The operating-system factory's printer-data operations bound to one per-printer object:
// each forwards to the factory's operation of the same name with the object. Stored setting
// objects live under names made from a number (their key).
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <string>

class GOSFactory;
class GPrinterContext;
class MPersistentObject;

class GPrinterDataAccessor {
public:
    // The object stays the caller's; the factory is the process's (none: every operation
    // answers 0, null or its default).
    explicit GPrinterDataAccessor(GPrinterContext& object);
    GPrinterDataAccessor(const GPrinterDataAccessor&) = delete;
    GPrinterDataAccessor& operator=(const GPrinterDataAccessor&) = delete;

    BOOL SetDword(const KvWString& name, DWORD value);
    BOOL SetString(const KvWString& name, const KvWString& text);
    BOOL SetBinary(const KvWString& name, const void* data, DWORD size);
    BOOL StoreObject(const KvWString& name, MPersistentObject& stored);
    DWORD GetDword(const KvWString& name, DWORD byDefault);
    void GetString(KvWString& text, const KvWString& name, const KvWString& byDefault);
    BOOL GetBinary(const KvWString& name, void* buffer, DWORD size, DWORD& got);
    // A new object, or null (with the damage of a stored object the read refused, when
    // damage is given: GOSFactory::RestoreObject).
    MPersistentObject* RestoreObject(const KvWString& name, std::string* damage = nullptr);

    // The same under the decimal text of the number.
    BOOL StoreObject(DWORD number, MPersistentObject& stored);
    MPersistentObject* RestoreObject(DWORD number, std::string* damage = nullptr);
    static KvWString NameOf(DWORD number);

private:
    GPrinterContext& object_;
    GOSFactory* factory_;
};
