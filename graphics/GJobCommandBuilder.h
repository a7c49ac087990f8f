// The producer end of the page pipeline: it turns job events into commands and holds the
// job-wide services that filters and output drivers reach through the document start. For now
// only what the document start and the spooled pages need of it: the id under which the
// driver server knows it, which a stored document start keeps, the way back from such an id to
// a live builder, which the driver server installs (it knows the per-printer objects), and
// the job's font database, which the font side declares.
#pragma once

#include "graphics/GGrayConversion.h"
#include "platform/kernel/WinTypes.h"

class GFontDatabase;

class GJobCommandBuilder {
public:
    // The live builder known under id, or null.
    using Lookup = GJobCommandBuilder* (*)(DWORD id);

    GJobCommandBuilder() = default;
    GJobCommandBuilder(const GJobCommandBuilder&) = delete;
    GJobCommandBuilder& operator=(const GJobCommandBuilder&) = delete;
    virtual ~GJobCommandBuilder();

    // The 32-bit id under which the driver server knows this per-printer object.
    virtual DWORD GetObjectId() const = 0;

    // The gray conversion of this builder's job, loaded from the job's settings: every
    // builder has its own, so jobs running at the same time convert each with theirs.
    GGrayConversion& GetGrayConversion() { return grayConversion_; }
    // The font database of this builder's job, which the spooling filters write beside their
    // page files and read back when they replay them; null while the builder holds none.
    virtual GFontDatabase* GetFontDatabase() { return nullptr; }

    // Replaces the lookup (null: none, so that no builder is found); answers the one before.
    static Lookup InstallLookup(Lookup lookup);
    // What the installed lookup answers for id; null without one.
    static GJobCommandBuilder* FindById(DWORD id);

private:
    GGrayConversion grayConversion_;
};
