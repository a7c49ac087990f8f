// The drawing state of one graphic: a settings state under key 244 holding at most one
// attribute of each family (brush, cap, clip, fill mode, joint, pen, raster operation), each
// under its family's key, and a transform as a plain child. The setters merge through the
// state's AddChild: an attribute equal to the one held is deleted and leaves the bundle as it
// was, any other takes the place of its family's attribute.
//
// A bundle counts as a settings state of its key wherever states merge (ClassIdOf 758), so a
// pipeline element merges a graphic's bundle into its graphic section attribute by attribute,
// and only the attributes that changed are applied.
//
// Stored form after the state's part: version word 1; a restored bundle has key 244.
#pragma once

#include "model/GState.h"

#include <cstdint>

class GBrush;
class GCap;
class GClipAttribute;
class GFillMode;
class GJoint;
class GPen;
class GRasterOperation;

class GGraphicBundle : public GState {
    M_CLASS(GGraphicBundle, GState, 101, Data);
    M_STORED_FORM(GGraphicBundle);

public:
    static constexpr uint32_t kVersion = 1;

    // Empty, key 244.
    GGraphicBundle();
    // The same; the value is not used.
    explicit GGraphicBundle(uint32_t unused);
    // The object base, the changed flag and the children (shared, not copied).
    GGraphicBundle(const GGraphicBundle& other) = default;
    GGraphicBundle& operator=(const GGraphicBundle&) = delete;

    ~GGraphicBundle() override;
    // 758: a bundle merges as a settings state does.
    KvClassId ClassIdOf() const override { return GState::kClassId; }

    // Each takes ownership of the attribute (null is ignored), gives it its family's key and
    // merges it.
    virtual void SetBrush(GBrush* brush);
    virtual void SetCap(GCap* cap);
    virtual void SetClip(GClipAttribute* clip);
    virtual void SetFillMode(GFillMode* fillMode);
    virtual void SetJoint(GJoint* joint);
    virtual void SetPen(GPen* pen);
    virtual void SetRasterOperation(GRasterOperation* rasterOperation);
    // Each takes the family's attribute out and hands it to the caller (a copy while others
    // still share it), or answers null when the bundle holds none.
    virtual GBrush* RemoveBrush();
    virtual GCap* RemoveCap();
    virtual GClipAttribute* RemoveClip();
    virtual GFillMode* RemoveFillMode();
    virtual GJoint* RemoveJoint();
    virtual GPen* RemovePen();
    virtual GRasterOperation* RemoveRasterOperation();
    // Each answers the family's attribute, which the bundle keeps, or null.
    virtual GBrush* GetBrush();
    virtual GCap* GetCap();
    virtual GClipAttribute* GetClip();
    virtual GFillMode* GetFillMode();
    virtual GJoint* GetJoint();
    virtual GPen* GetPen();
    virtual GRasterOperation* GetRasterOperation();

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    void Set(MPersistentObject* attribute, uint32_t key);
    template <class T>
    T* Get(uint32_t key);
    template <class T>
    T* Remove(uint32_t key);
};
