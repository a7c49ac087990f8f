// The record an output driver keeps of a font it realised for the printer or downloaded to
// it: the printer memory the font took, which of its characters the printer holds, its
// state and its last use, so that the driver sends only missing characters, frees printer
// memory by releasing the least recently used font and deletes its fonts at the end; and
// the counted reference through which the driver's text code holds a record.
//
// States: 1 a font the printer holds of its own (never deleted from the printer), 2 and 3
// downloaded fonts that may be evicted; the output drivers add their own.
#pragma once

#include "fonts/GDownloadedFontDriver.h"
#include "fonts/GUsedCharSet.h"
#include "kv/KvCString.h"

#include <cstdint>

class GDownloadedFont {
public:
    static constexpr LONG kStateResident = 1;

    explicit GDownloadedFont(GDownloadedFontDriver* driver);
    GDownloadedFont(const GDownloadedFont&) = delete;
    GDownloadedFont& operator=(const GDownloadedFont&) = delete;
    virtual ~GDownloadedFont();

    virtual void Deactivate() { active_ = 0; }
    virtual void SetState(LONG state) { state_ = state; }
    // Charges n more bytes to the font and reserves them with the driver; answers the
    // driver's answer (what is left), or n without a driver.
    virtual DWORD AddBytes(DWORD n);
    virtual void SetValueA(LONG value) { valueA_ = value; }
    // With bytes charged: deletes the font from the printer by its name unless its state is
    // 1, gives the bytes back to the driver, and forgets its characters.
    virtual void Release();
    virtual void SetFontNumber(SHORT number) { fontNumber_ = number; }
    virtual void AddCharacters(WORD n) { characterCount_ = static_cast<WORD>(characterCount_ + n); }
    virtual void SetLastUse(DWORD stamp) { lastUse_ = stamp; }
    virtual void SetValueB(LONG value) { valueB_ = value; }
    virtual void AddUsed(uint32_t code) { used_.Add(code); }
    virtual void RemoveUsed(uint32_t code) { used_.Remove(code); }
    virtual LONG State() const { return state_; }
    virtual DWORD Bytes() const { return bytes_; }
    virtual LONG Active() const { return active_; }
    virtual LONG ValueA() const { return valueA_; }
    virtual DWORD LastUse() const { return lastUse_; }
    virtual SHORT FontNumber() const { return fontNumber_; }
    virtual WORD CharacterCount() const { return characterCount_; }
    virtual LONG ValueB() const { return valueB_; }
    virtual bool IsUsed(uint32_t code) const { return used_.Contains(code); }
    virtual int ForEachUsed(GUsedCharSet::Visit visit, void* datum) const {
        return used_.ForEach(visit, datum);
    }

    const KvCString& Name() const { return name_; }
    void SetName(const KvCString& name) { name_ = name; }
    GDownloadedFontDriver* Driver() const { return driver_; }

protected:
    // The bytes and characters forgotten after a release.
    void ClearCharge();
    void ClearUsed() { used_.Clear(); }

private:
    friend class GDownloadedFontRef;

    GDownloadedFontDriver* driver_;
    KvCString name_;
    LONG valueA_ = 0;
    LONG active_ = 1;
    SHORT fontNumber_ = -1;
    WORD characterCount_ = 0;
    DWORD bytes_ = 0;
    DWORD lastUse_ = 0;
    LONG state_ = 0;
    LONG valueB_ = 0;
    GUsedCharSet used_;
    LONG references_ = 0;
};

// A counted reference: the record lives while a reference to it does. Every operation
// forwards to the record.
class GDownloadedFontRef {
public:
    explicit GDownloadedFontRef(GDownloadedFont* record);
    GDownloadedFontRef(const GDownloadedFontRef&) = delete;
    GDownloadedFontRef& operator=(const GDownloadedFontRef&) = delete;
    virtual ~GDownloadedFontRef();

    virtual LONG State() const { return record_->State(); }
    virtual DWORD Bytes() const { return record_->Bytes(); }
    virtual LONG ValueA() const { return record_->ValueA(); }
    virtual SHORT FontNumber() const { return record_->FontNumber(); }
    virtual WORD CharacterCount() const { return record_->CharacterCount(); }
    virtual DWORD LastUse() const { return record_->LastUse(); }
    virtual LONG ValueB() const { return record_->ValueB(); }
    virtual bool IsUsed(uint32_t code) const { return record_->IsUsed(code); }
    virtual int ForEachUsed(GUsedCharSet::Visit visit, void* datum) const {
        return record_->ForEachUsed(visit, datum);
    }
    virtual LONG Active() const { return record_->Active(); }
    virtual void Deactivate() { record_->Deactivate(); }
    // A slot the output drivers' references may fill with a question of their own; 0 here.
    virtual LONG DriverQuery() { return 0; }
    virtual void SetState(LONG state) { record_->SetState(state); }
    virtual DWORD AddBytes(DWORD n) { return record_->AddBytes(n); }
    virtual void SetValueA(LONG value) { record_->SetValueA(value); }
    virtual void Release() { record_->Release(); }
    virtual void SetFontNumber(SHORT number) { record_->SetFontNumber(number); }
    virtual void AddCharacters(WORD n) { record_->AddCharacters(n); }
    virtual void SetLastUse(DWORD stamp) { record_->SetLastUse(stamp); }
    virtual void SetValueB(LONG value) { record_->SetValueB(value); }
    virtual void AddUsed(uint32_t code) { record_->AddUsed(code); }
    virtual void RemoveUsed(uint32_t code) { record_->RemoveUsed(code); }

    const KvCString& Name() const { return record_->Name(); }
    void SetName(const KvCString& name) { record_->SetName(name); }
    GDownloadedFont* Record() const { return record_; }
    LONG References() const { return record_->references_; }

private:
    GDownloadedFont* record_;
};
