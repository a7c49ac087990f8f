#include "graphics/GGraphicBundle.h"

#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GFillMode.h"
#include "graphics/GJoint.h"
#include "graphics/GPen.h"
#include "graphics/GRasterOperation.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GGraphicBundle);

GGraphicBundle::GGraphicBundle() : GState(kKey) {}

GGraphicBundle::GGraphicBundle(uint32_t) : GGraphicBundle() {}

GGraphicBundle::~GGraphicBundle() = default;

void GGraphicBundle::Save(MFieldWriter out) const {
    out.WriteBase<GState>(*this).Version(kVersion);
}

void GGraphicBundle::Restore(MFieldReader in) {
    ULONG version = 0;
    in.ReadBase<GState>(*this).GetULong(version);
    SetKey(kKey);
}

// --- Families -------------------------------------------------------------------------------

void GGraphicBundle::Set(MPersistentObject* attribute, uint32_t key) {
    if (!attribute)
        return;
    attribute->SetKey(key);
    AddChild(attribute);
}

template <class T>
T* GGraphicBundle::Get(uint32_t key) {
    return dynamic_cast<T*>(FindByKey(key));
}

template <class T>
T* GGraphicBundle::Remove(uint32_t key) {
    T* found = Get<T>(key);
    return found ? static_cast<T*>(RemoveChild(found)) : nullptr;
}

void GGraphicBundle::SetBrush(GBrush* brush) { Set(brush, kBrushKey); }
void GGraphicBundle::SetCap(GCap* cap) { Set(cap, kCapKey); }
void GGraphicBundle::SetClip(GClipAttribute* clip) { Set(clip, kClipKey); }
void GGraphicBundle::SetFillMode(GFillMode* fillMode) { Set(fillMode, kFillModeKey); }
void GGraphicBundle::SetJoint(GJoint* joint) { Set(joint, kJointKey); }
void GGraphicBundle::SetPen(GPen* pen) { Set(pen, kPenKey); }
void GGraphicBundle::SetRasterOperation(GRasterOperation* rasterOperation) {
    Set(rasterOperation, kRasterOperationKey);
}

GBrush* GGraphicBundle::RemoveBrush() { return Remove<GBrush>(kBrushKey); }
GCap* GGraphicBundle::RemoveCap() { return Remove<GCap>(kCapKey); }
GClipAttribute* GGraphicBundle::RemoveClip() { return Remove<GClipAttribute>(kClipKey); }
GFillMode* GGraphicBundle::RemoveFillMode() { return Remove<GFillMode>(kFillModeKey); }
GJoint* GGraphicBundle::RemoveJoint() { return Remove<GJoint>(kJointKey); }
GPen* GGraphicBundle::RemovePen() { return Remove<GPen>(kPenKey); }
GRasterOperation* GGraphicBundle::RemoveRasterOperation() {
    return Remove<GRasterOperation>(kRasterOperationKey);
}

GBrush* GGraphicBundle::GetBrush() { return Get<GBrush>(kBrushKey); }
GCap* GGraphicBundle::GetCap() { return Get<GCap>(kCapKey); }
GClipAttribute* GGraphicBundle::GetClip() { return Get<GClipAttribute>(kClipKey); }
GFillMode* GGraphicBundle::GetFillMode() { return Get<GFillMode>(kFillModeKey); }
GJoint* GGraphicBundle::GetJoint() { return Get<GJoint>(kJointKey); }
GPen* GGraphicBundle::GetPen() { return Get<GPen>(kPenKey); }
GRasterOperation* GGraphicBundle::GetRasterOperation() {
    return Get<GRasterOperation>(kRasterOperationKey);
}
