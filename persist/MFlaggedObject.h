// A persistent object with a changed flag: the base of every attribute, of the attribute
// composites and of the pipeline element. The flag is 1 (changed) when the object is made.
#pragma once

#include "persist/MPersistentObject.h"

// The model's attribute visitor (model/GAttributeVisitor.h); the framework only passes it on.
class GAttributeVisitor;

class MFlaggedObject : public MPersistentObject {
    M_ABSTRACT_CLASS(MPersistentObject, 753);
    M_STORED_FORM(MFlaggedObject);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, flag 1.
    MFlaggedObject();
    // The key given, flag 1.
    explicit MFlaggedObject(uint32_t key);
    MFlaggedObject(const MFlaggedObject& other) = default;
    MFlaggedObject& operator=(const MFlaggedObject& other) = default;

    ~MFlaggedObject() override;
    // The object base's comparison of keys.
    bool IsSameContents(const MPersistentObject* other) const override;
    // A new empty iterator.
    MChildIterator* NewChildIterator() override;

    // When other Differs: takes its key, serial number and flag and answers the flag;
    // otherwise answers 0 and changes nothing.
    virtual int32_t AssignIfChanged(const MFlaggedObject* other);
    // Hands the object to visitor (the attribute visitor of the model, which the pipeline
    // element implements); answers the visitor's result.
    virtual WORD Apply(GAttributeVisitor* visitor) = 0;

    int32_t Flag() const { return flag_; }
    void SetFlag(int32_t flag) { flag_ = flag; }

private:
    // The object base's 12 bytes, the version word and the flag: 20.
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    int32_t flag_ = 1;
};
