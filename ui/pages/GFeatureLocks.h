// The feature lock rules of the finishing, paper and configuration pages. Each guards one
// numbered feature: after every change it decides whether the feature may be used and, when
// not, raises the feature's lock state and writes the reason (the id of the text the page
// shows), and some switch off what the lock leaves unusable.
#pragma once

#include "ui/framework/GInterlockRule.h"

#include <cstdint>

class GDialogBase;

// What every rule of this family shares: a feature number whose state and reason keys the
// rule resets at the start of each settling, and an evaluation run on every pass.
class GFeatureLockRule : public GInterlockRule {
public:
    GFeatureLockRule(GUISession* session, uint32_t feature)
        : GInterlockRule(session), feature_(feature) {}

    void Reset() override;
    // The rules of this family look at the whole settings, whatever changed.
    void Apply(const std::vector<uint32_t>&, int) override { Evaluate(); }
    virtual void Evaluate() = 0;

    uint32_t Feature() const { return feature_; }

protected:
    // A setting of the edited settings as the rules every road of the settings shares read
    // and write it (GRulesView): an absent one reads as 0, and a write is a change the
    // session knows of.
    SHORT Read(uint32_t key) const;
    void Write(uint32_t key, SHORT value);
    // A value of the interlock composite, 0 when absent.
    SHORT ReadInterlock(uint32_t key) const;
    // Writes a value of the interlock composite, making it when absent.
    void WriteInterlock(uint32_t key, SHORT value);
    // Raises the state to the level and writes the reason.
    void Lock(WORD reason, SHORT level = 1);
    // Bit 0 of the device's capability vector.
    bool CapabilityBit() const;

private:
    uint32_t feature_;
};

// Settings and page values the rules read.
namespace feature_keys {
inline constexpr SHORT kNoSource = 19;
} // namespace feature_keys

// Stretching or shrinking the page, booklets and printing on another size lock the
// finishing page's pages-per-sheet group, whose controls it lays out anew.
class GFeatureLock41 : public GFeatureLockRule {
public:
    // The page is the finishing page (null when there is none).
    GFeatureLock41(GUISession* session, GDialogBase* page)
        : GFeatureLockRule(session, 41), page_(page) {}
    void Evaluate() override;
    // Moves the pages-per-sheet controls under their label, by the layout variant.
    void LayOut();

private:
    GDialogBase* page_;
};

class GFeatureLock44 : public GFeatureLockRule {
public:
    explicit GFeatureLock44(GUISession* session) : GFeatureLockRule(session, 44) {}
    void Evaluate() override;
};

class GFeatureLock50 : public GFeatureLockRule {
public:
    explicit GFeatureLock50(GUISession* session) : GFeatureLockRule(session, 50) {}
    void Evaluate() override;
};

// Booklets need the duplex unit: without it the feature is hidden, and whenever it is locked
// a booklet is switched off and duplex printing turned to the short edge.
class GFeatureLock47 : public GFeatureLockRule {
public:
    explicit GFeatureLock47(GUISession* session) : GFeatureLockRule(session, 47) {}
    void Evaluate() override;

private:
    void LockWithSideEffects(WORD reason, SHORT level);
};

// TrueType fonts as bitmaps: locked with the state the option's check box shows, and then
// switched off.
class GFeatureLock77 : public GFeatureLockRule {
public:
    explicit GFeatureLock77(GUISession* session) : GFeatureLockRule(session, 77) {}
    void Evaluate() override;
};

// A section whose tray is the tray of an earlier section takes that section's media type.
class GFeatureLock84 : public GFeatureLockRule {
public:
    explicit GFeatureLock84(GUISession* session) : GFeatureLockRule(session, 0x98) {}
    void Evaluate() override;
};

class GFeatureLock146 : public GFeatureLockRule {
public:
    explicit GFeatureLock146(GUISession* session) : GFeatureLockRule(session, 146) {}
    void Evaluate() override;
};

// The automatic configuration: without a link to the printer feature 65 is locked; when the
// settings came from the printer, feature 62 only says so.
class GFeatureLock62 : public GFeatureLockRule {
public:
    explicit GFeatureLock62(GUISession* session) : GFeatureLockRule(session, 62) {}
    void Reset() override;
    void Evaluate() override;
};

class GFeatureLock74 : public GFeatureLockRule {
public:
    explicit GFeatureLock74(GUISession* session) : GFeatureLockRule(session, 74) {}
    void Evaluate() override;
};

// An information text while the document is printed on a paper size other than its own.
class GFeatureLock71 : public GFeatureLockRule {
public:
    explicit GFeatureLock71(GUISession* session) : GFeatureLockRule(session, 71) {}
    void Evaluate() override;
};
