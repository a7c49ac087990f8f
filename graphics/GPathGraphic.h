// A path: an ordered list of figures (point-list graphics and nested paths) that the output
// drivers replay in order and then draw or fill as one. To searches and tree walks a path is
// a leaf: they do not enter its figures, and its child iterator yields nothing; the drivers
// walk the figures with the member iterator of the composite. The path flag asks the drivers
// for one extra path operator after the figures.
//
// Stored form after the graphic composite's part: version word 1, the path flag (32-bit
// signed).
#pragma once

#include "graphics/GGraphicComposite.h"
#include "model/GShortGeometry.h"

#include <cstdint>

class GPathGraphic : public GGraphicComposite {
    M_CLASS(GPathGraphic, GGraphicComposite, 603, Trusted);
    M_STORED_FORM(GPathGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    // No bundle, key 0, no figures, flag 0.
    GPathGraphic() = default;
    GPathGraphic(GGraphicBundle* bundle, uint32_t key);
    // The composite's copy (figures shared) and the flag.
    GPathGraphic(const GPathGraphic& other) = default;

    ~GPathGraphic() override;
    // The same class, equal flags and the composite's comparison.
    bool IsSameContents(const MPersistentObject* other) const override;

    // The searches of a leaf: the path itself when it matches, never a figure.
    MPersistentObject* FindByKey(uint32_t key) override;
    MPersistentObject* FindByClassId(KvClassId id) override;
    MPersistentObject* FindEqual(const MPersistentObject* other) override;
    MPersistentObject* FindKindOf(KvClassId id) override;
    MPersistentObject* CollectByClassId(KvClassId id, MPersistentObject* into) override;
    MPersistentObject* CollectByKey(uint32_t key, MPersistentObject* into) override;
    MPersistentObject* SelectByKey(uint32_t key) override;
    MPersistentObject* SelectByClassId(KvClassId id) override;
    MPersistentObject* CollectKindOf(KvClassId id, MPersistentObject* into) override;
    MPersistentObject* SelectKindOf(KvClassId id) override;
    // Null: no search descends into a path.
    MPersistentObject* AsComposite() override;
    // An empty iterator.
    MChildIterator* NewChildIterator() override;
    // The visitor's VisitPathGraphic.
    WORD Apply(GCommandVisitor* visitor) override;

    // Sets the flag to 1.
    void SetPathFlag() { flag_ = 1; }
    LONG GetPathFlag() const { return flag_; }
    // The rectangle that holds every point-list figure's bounds and every nested path's,
    // written into bounds and answered; all four 0 when no figure gives one.
    GShortRect& GetBounds(GShortRect& bounds);

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    LONG flag_ = 0;
};
