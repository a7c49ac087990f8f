// The base of every drawable command of the page pipeline: a command whose body is always
// a graphic bundle (the pen, brush, clip, transform and other attributes it is drawn with)
// or nothing. The bundle is held under key 244, the key of the graphic section of a pipeline
// element's working state, into which the element merges it. Each concrete graphic hands
// itself to its own visitor operation.
//
// Stored form after the command's part: version word 1.
#pragma once

#include "graphics/GCommand.h"

#include <cstdint>

class GGraphicBundle;

class GGraphic : public GCommand {
    M_ABSTRACT_CLASS(GCommand, 602);
    M_STORED_FORM(GGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    ~GGraphic() override;
    // Takes only a graphic bundle (IsClassId 101), and sets its key to 244. Anything else
    // (null included) is released, and so deleted unless others hold it, and the body stays.
    void SetBody(MPersistentObject* object) override;
    // Shares the object as the body when it is a graphic bundle (its key set to 244);
    // anything else leaves the body as it was.
    void SetBodyRef(GCountedPtr& reference) override;

    // The body as the bundle it is, or null.
    GGraphicBundle* GetBundle() const;

protected:
    // Takes a reference on the bundle (null: no body) and sets its key to 244.
    GGraphic(GGraphicBundle* bundle, uint32_t key);
    // Shares the body.
    GGraphic(const GGraphic& other) = default;
    GGraphic& operator=(const GGraphic&) = delete;
    // Restores this part; true when its version word was 1, so that a derived class reads
    // its own part only then (another version leaves the derived fields as they were).
    bool RestoreGraphic(MFieldReader& in);

private:
    void Save(MFieldWriter out) const;
    // A stored body that is no graphic bundle is let go of.
    void Restore(MFieldReader in);
};
