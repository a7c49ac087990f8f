// The VQL 5 output driver. For now its class, its stored form and its copy: a printer that
// holds one is restored, saved and installed like any other, and writes nothing of the job
// yet beyond what the driver base does (the channel at document start, the budget).
//
// Stored form after the driver base's: version word 1, the state word (16-bit signed), the
// pending channel error (16-bit), the output-ok flag (32-bit signed), the x and y resolutions
// (16-bit each) and the two mode words (32-bit signed each).
#pragma once

#include "output/GPdlPeripheral.h"

#include <cstdint>

class GVql5e : public GPdlPeripheral {
    M_CLASS(GVql5e, GPdlPeripheral, 788, Trusted);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr LONG kDefaultMode = 2;

    GVql5e();
    explicit GVql5e(uint32_t key);
    GVql5e(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
           const ULONG& addOnKey, LONG languageKind, LONG addOnMode);
    // The driver base's copy and the settings words; no pending error, output ok.
    GVql5e(const GVql5e& other);
    GVql5e& operator=(const GVql5e&) = delete;
    ~GVql5e() override;

    uint32_t storedByteCount() const override;
    // A stored version other than 1 ends the read after the version word.
    void readFieldsFromStream(KvVirtualInputStream& stream) override;
    void readFieldsFromFile(KvBinaryFile& file) override;
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;
    // The same class, the driver base's equality, the state word and the mode words.
    bool IsSameContents(const MPersistentObject* other) const override;
    // Hands itself to the visitor's VisitVql5e, as a driver to install.
    WORD Apply(GAttributeVisitor* visitor) override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    SHORT stateWord_ = 0;
    WORD pendingError_ = 0;
    LONG outputOk_ = 1;
    WORD xResolution_ = 0;
    WORD yResolution_ = 0;
    LONG modeA_ = kDefaultMode;
    LONG modeB_ = kDefaultMode;
};
