// The PostScript output driver. For now its class, its stored form and its copy: a printer
// that holds one is restored, saved and installed like any other, and writes nothing of the
// job yet beyond what the driver base does (the channel at document start, the budget).
//
// Stored form after the driver base's: version word 1, the driver word (16-bit signed), the
// pending channel error (16-bit), the writing-enabled flag (32-bit signed), the x and y
// resolutions (16-bit each) and the process-colour state (32-bit signed).
#pragma once

#include "output/GPdlPeripheral.h"

#include <cstdint>

class GPostScript : public GPdlPeripheral {
    M_CLASS(GPostScript, GPdlPeripheral, 768, Trusted);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr WORD kDefaultResolution = 600;

    GPostScript();
    explicit GPostScript(uint32_t key);
    GPostScript(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
                const ULONG& addOnKey, LONG languageKind, LONG addOnMode);
    // The driver base's copy and the settings words; no pending error, writing enabled.
    GPostScript(const GPostScript& other);
    GPostScript& operator=(const GPostScript&) = delete;
    ~GPostScript() override;

    uint32_t storedByteCount() const override;
    // A stored version other than 1 ends the read after the version word.
    void readFieldsFromStream(KvVirtualInputStream& stream) override;
    void readFieldsFromFile(KvBinaryFile& file) override;
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;
    // The same class, the driver base's equality and equal stored words.
    bool IsSameContents(const MPersistentObject* other) const override;
    // Hands itself to the visitor's VisitPostScript, as a driver to install.
    WORD Apply(GAttributeVisitor* visitor) override;

    WORD GetXResolution() const { return xResolution_; }
    WORD GetYResolution() const { return yResolution_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    SHORT driverWord_ = 1;
    WORD sinkError_ = 0;
    LONG writingEnabled_ = 1;
    WORD xResolution_ = kDefaultResolution;
    WORD yResolution_ = kDefaultResolution;
    LONG processColour_ = 0;
};
