/*
 * Implements the graphic bundle's stored form and its accessors, one family at a time. Every
 * setter goes through Set, which stamps the family key on the attribute and hands it to the
 * state's AddChild to merge. Every getter and remover finds the child by that key and casts it to
 * the family type, so a child under the right key but of another class counts as absent. Restore
 * puts the bundle key back after reading the state part, whatever key was stored.
 */
#include "graphics/GGraphicBundle.h"

#include "graphics/GBrush.h"
#include "graphics/GCap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GFillMode.h"
#include "graphics/GJoint.h"
#include "graphics/GPen.h"
#include "graphics/GRasterOperation.h"
#include "kv/KvFactory.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GGraphicBundle);

// The constructor with the unused argument delegates here, so both constructors give an empty
// bundle under the bundle key.
GGraphicBundle::GGraphicBundle() : GState(keys::kGraphicBundle) {}

GGraphicBundle::GGraphicBundle(uint32_t) : GGraphicBundle() {}

GGraphicBundle::~GGraphicBundle() = default;

void GGraphicBundle::Save(MFieldWriter out) const {
    out.WriteBase<GState>(*this).Version(kVersion);
}

void GGraphicBundle::Restore(MFieldReader in) {
    ULONG version = 0;
    // The version word is read and ignored, so every stored version restores the state part the
    // same way.
    in.ReadBase<GState>(*this).GetULong(version);
    // This overrides whatever key the state part read, so a restored bundle always has the bundle
    // key.
    SetKey(keys::kGraphicBundle);
}

// --- Families -------------------------------------------------------------------------------

void GGraphicBundle::Set(MPersistentObject* attribute, uint32_t key) {
    // A null attribute is dropped before SetKey could dereference it.
    if (!attribute)
        return;
    // The family key is set before AddChild so that the state merges the attribute as that
    // family's member.
    attribute->SetKey(key);
    AddChild(attribute);
}

template <class T>
T* GGraphicBundle::Get(uint32_t key) {
    // A child under the key that is not a T answers null.
    return dynamic_cast<T*>(FindByKey(key));
}

template <class T>
T* GGraphicBundle::Remove(uint32_t key) {
    // Looking the child up through Get first means a child under the key but of the wrong class
    // stays in place, and null is answered.
    T* found = Get<T>(key);
    return found ? static_cast<T*>(RemoveChild(found)) : nullptr;
}

void GGraphicBundle::SetBrush(GBrush* brush) { Set(brush, keys::kBrush); }
void GGraphicBundle::SetCap(GCap* cap) { Set(cap, keys::kCap); }
void GGraphicBundle::SetClip(GClipAttribute* clip) { Set(clip, keys::kClip); }
void GGraphicBundle::SetFillMode(GFillMode* fillMode) { Set(fillMode, keys::kFillMode); }
void GGraphicBundle::SetJoint(GJoint* joint) { Set(joint, keys::kJoint); }
void GGraphicBundle::SetPen(GPen* pen) { Set(pen, keys::kPen); }
void GGraphicBundle::SetRasterOperation(GRasterOperation* rasterOperation) {
    Set(rasterOperation, keys::kRasterOperation);
}

GBrush* GGraphicBundle::RemoveBrush() { return Remove<GBrush>(keys::kBrush); }
GCap* GGraphicBundle::RemoveCap() { return Remove<GCap>(keys::kCap); }
GClipAttribute* GGraphicBundle::RemoveClip() { return Remove<GClipAttribute>(keys::kClip); }
GFillMode* GGraphicBundle::RemoveFillMode() { return Remove<GFillMode>(keys::kFillMode); }
GJoint* GGraphicBundle::RemoveJoint() { return Remove<GJoint>(keys::kJoint); }
GPen* GGraphicBundle::RemovePen() { return Remove<GPen>(keys::kPen); }
GRasterOperation* GGraphicBundle::RemoveRasterOperation() {
    return Remove<GRasterOperation>(keys::kRasterOperation);
}

GBrush* GGraphicBundle::GetBrush() { return Get<GBrush>(keys::kBrush); }
GCap* GGraphicBundle::GetCap() { return Get<GCap>(keys::kCap); }
GClipAttribute* GGraphicBundle::GetClip() { return Get<GClipAttribute>(keys::kClip); }
GFillMode* GGraphicBundle::GetFillMode() { return Get<GFillMode>(keys::kFillMode); }
GJoint* GGraphicBundle::GetJoint() { return Get<GJoint>(keys::kJoint); }
GPen* GGraphicBundle::GetPen() { return Get<GPen>(keys::kPen); }
GRasterOperation* GGraphicBundle::GetRasterOperation() {
    return Get<GRasterOperation>(keys::kRasterOperation);
}
