/*
 * Binds the operating-system factory's printer-data operations to one per-printer object. Each
 * call forwards to the factory operation of the same name and passes the bound object. The factory
 * is looked up once, when the accessor is built. Numbered stored objects go through NameOf, which
 * turns the number into a value name before the named overload runs.
 */
#include "winnt40/services/GPrinterDataAccessor.h"

#include "winnt40/services/osfactry.h"

#include <cstdio>

// The factory is taken from the process's record at this moment. A factory recorded after the
// accessor was built is never used by it, and without one every operation gives back its fallback.
GPrinterDataAccessor::GPrinterDataAccessor(GPrinterContext& object)
    : object_(object), factory_(GOSFactory::Instance()) {}

BOOL GPrinterDataAccessor::SetDword(const KvWString& name, DWORD value) {
    return factory_ ? factory_->SetPrinterDataDword(object_, name, value) : 0;
}

BOOL GPrinterDataAccessor::SetString(const KvWString& name, const KvWString& text) {
    return factory_ ? factory_->SetPrinterDataString(object_, name, text) : 0;
}

BOOL GPrinterDataAccessor::SetBinary(const KvWString& name, const void* data, DWORD size) {
    return factory_ ? factory_->SetPrinterDataBinary(object_, name, data, size) : 0;
}

BOOL GPrinterDataAccessor::StoreObject(const KvWString& name, MPersistentObject& stored) {
    return factory_ ? factory_->StoreObject(object_, name, stored) : 0;
}

DWORD GPrinterDataAccessor::GetDword(const KvWString& name, DWORD byDefault) {
    return factory_ ? factory_->GetPrinterDataDword(object_, name, byDefault) : byDefault;
}

void GPrinterDataAccessor::GetString(KvWString& text, const KvWString& name,
                                     const KvWString& byDefault) {
    if (factory_)
        factory_->GetPrinterDataString(text, object_, name, byDefault);
    else
        text = byDefault;
}

BOOL GPrinterDataAccessor::GetBinary(const KvWString& name, void* buffer, DWORD size, DWORD& got) {
    // got is cleared before the factory is asked, so a caller reading it after a failure, or when
    // there is no factory, sees 0.
    got = 0;
    return factory_ ? factory_->GetPrinterDataBinary(object_, name, buffer, size, got) : 0;
}

MPersistentObject* GPrinterDataAccessor::RestoreObject(const KvWString& name, std::string* damage) {
    return factory_ ? factory_->RestoreObject(object_, name, damage) : nullptr;
}

KvWString GPrinterDataAccessor::NameOf(DWORD number) {
    char text[100];
    // Any DWORD fits in ten decimal digits, so the buffer always holds the text. For example, 42
    // gives the value name "42".
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(number));
    return KvWString(text);
}

// The number and the name form share one store under the same value name, so StoreObject(7, x) and
// StoreObject(NameOf(7), x) write the same data.
BOOL GPrinterDataAccessor::StoreObject(DWORD number, MPersistentObject& stored) {
    return StoreObject(NameOf(number), stored);
}

MPersistentObject* GPrinterDataAccessor::RestoreObject(DWORD number, std::string* damage) {
    return RestoreObject(NameOf(number), damage);
}
