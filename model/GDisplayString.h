// A name shown to the user without fixing its language: a string resource id, a fallback
// text and the module whose string table holds the id (empty: the driver's own module).
// The user interface loads the string by id when the id is not 0, else shows the fallback.
//
// GDisplayString is the value, a plain persistent object; GDisplayStringAttribute is the
// setting that holds one by value, so that a display name can sit in a settings tree under
// a key.
//
// Stored forms: GDisplayString after the object base's part: version word 1, the module
// name, the default text (each its 32-bit length and its bytes), then the 16-bit id.
// GDisplayStringAttribute after the flagged object's part: version word 1, then the
// display string as an object graph (its class identity, then its fields).
#pragma once

#include "kv/KvCString.h"
#include "persist/MFlaggedObject.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GDisplayString : public MPersistentObject {
    M_CLASS(GDisplayString, MPersistentObject, 786, Data);
    M_STORED_FORM(GDisplayString);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, id 0, two empty texts.
    GDisplayString() = default;
    // A null text is the empty text.
    GDisplayString(WORD stringId, const char* defaultText, const char* moduleName);
    GDisplayString(const GDisplayString& other) = default;
    // Key, serial number, id and both texts.
    GDisplayString& operator=(const GDisplayString& other) = default;

    ~GDisplayString() override;
    // The same class, equal keys, ids, default texts and module names.
    bool IsSameContents(const MPersistentObject* other) const override;

    WORD GetStringId() const { return stringId_; }
    const KvCString& GetDefaultText() const { return defaultText_; }
    const KvCString& GetModuleName() const { return moduleName_; }
    void SetDefaultText(const KvCString& text) { defaultText_ = text; }
    void SetModuleName(const KvCString& name) { moduleName_ = name; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    WORD stringId_ = 0;
    KvCString defaultText_;
    KvCString moduleName_;
};

class GDisplayStringAttribute : public MFlaggedObject {
    M_CLASS(GDisplayStringAttribute, MFlaggedObject, 787, Data);
    M_STORED_FORM(GDisplayStringAttribute);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0 and the default display string.
    GDisplayStringAttribute() = default;
    GDisplayStringAttribute(uint32_t key, WORD stringId, const char* defaultText,
                            const char* moduleName);
    // Key 0.
    GDisplayStringAttribute(WORD stringId, const char* defaultText, const char* moduleName);
    GDisplayStringAttribute(const GDisplayStringAttribute& other) = default;
    // Key, serial number, flag and the display string.
    GDisplayStringAttribute& operator=(const GDisplayStringAttribute& other) = default;

    ~GDisplayStringAttribute() override;
    // The same class, equal keys and display strings that are the same.
    bool IsSameContents(const MPersistentObject* other) const override;
    // Only the user interface reads it: answers 0 and visits nothing.
    WORD Apply(GAttributeVisitor* visitor) override;

    const GDisplayString& GetDisplayString() const { return displayString_; }
    void SetDisplayString(const GDisplayString& displayString) { displayString_ = displayString; }

private:
    // The display string goes as an object graph, class tag included, and the byte count
    // takes it so.
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    GDisplayString displayString_;
};
