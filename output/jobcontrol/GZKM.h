// The job-control writer, which frames every job with a header and a footer. For now its
// class, its stored form and its copy: a printer that holds one is restored, saved and
// installed like any other, and the writer passes the job on as a peripheral composite does.
//
// Stored form after the peripheral composite's: version word 1, the media state as an object
// graph, and the job name.
#pragma once

#include "model/GPeripheralComposite.h"
#include "model/GState.h"

#include <cstdint>

class GZKM : public GPeripheralComposite {
    M_CLASS(GZKM, GPeripheralComposite, 769, Trusted);

public:
    static constexpr uint32_t kVersion = 1;

    GZKM();
    explicit GZKM(uint32_t key);
    GZKM(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
         const ULONG& addOnKey, LONG languageKind, LONG addOnMode);
    // The peripheral's copy, the media state (its entries shared) and the job name.
    GZKM(const GZKM& other);
    GZKM& operator=(const GZKM&) = delete;
    ~GZKM() override;

    uint32_t storedByteCount() const override;
    // A stored version other than 1 ends the read after the version word.
    void readFieldsFromStream(KvVirtualInputStream& stream) override;
    void readFieldsFromFile(KvBinaryFile& file) override;
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;
    // Hands itself to the visitor's VisitZKM, as a writer to install.
    WORD Apply(GAttributeVisitor* visitor) override;

    const GState& GetMediaState() const { return mediaState_; }
    const KvCString& GetJobName() const { return jobName_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    GState mediaState_;
    KvCString jobName_;
};
