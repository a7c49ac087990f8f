// The conversion between a record's public fields and the settings model, one table per
// mapping: orientation with rotation, paper and custom sizes, paper sources, resolution and
// quality presets, colour by capability, colour matching, duplex by orientation, collation,
// copies and form names; and what the application flags do to a record.
#include "tests/winnt40/RecordTestSupport.h"

#include "winnt40/GDevMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace recordtest;

// Fixture for the record tests. Tests change printer_, owner_.flags, owner_.installedOptions and
// owner_.defaultPaper after record_ exists, and expect the next conversion to see the change. The
// record is never rebuilt for that. Only ApplicationFlagAsksForMonochrome builds a new record.
class RecordConversionTest : public ::testing::Test {
protected:
    // Every test starts from the printer's defaults. Table tests call Reset again per case, so a
    // setting dropped or changed in one case cannot leak into the next.
    void SetUp() override { Reset(); }

    // Fresh settings (the printer's defaults) and a fresh record.
    void Reset() {
        // Replaces the previous settings with a new default set. Settings built by Set or Drop in
        // an earlier case are gone after this.
        settings_.reset(owner_.GetDefaultSettings());
        // A new record per reset, so edits a test makes straight into the record's buffer
        // (dmOrientation, dmCollate, dmPrintQuality) last only until the next Reset.
        record_ = std::make_unique<GDevMode>(&owner_, nullptr);
    }

    // A record handed in with only a public part and only these fields.
    static DEVMODEW Incoming(DWORD fields) {
        // Value-initialised, so every field and every dmFields bit not set below is zero.
        // dmDriverExtra stays 0 as well, which is what leaves the record with no private part.
        DEVMODEW dm{};
        dm.dmSpecVersion = 0x0401;
        dm.dmSize = sizeof(DEVMODEW);
        // Only the bits passed here are marked. Incoming(0) marks none, so any change it brings
        // about comes from the printer's side, not from a public field.
        dm.dmFields = fields;
        return dm;
    }

    // The public part that the settings give.
    DEVMODEW Outgoing() {
        // Starts from a copy of the record's current buffer. Any field ModelToPublic does not
        // write keeps the record's value, which the 45-degree orientation case and the
        // dmPrintQuality 77 case depend on. record_'s own buffer is not changed.
        DEVMODEW dm = *record_->GetBuffer();
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_EQ(record_->ModelToPublic(settings_.get(), &dm), 1);
        return dm;
    }

    // -32768 is the fallback handed to ValueOr. No table expects that value, so an absent setting
    // fails the comparison instead of passing by chance.
    SHORT Setting(uint32_t k) { return ValueOr(settings_.get(), k, -32768); }
    // The fatal assertion only leaves this helper, not the calling test. The key is streamed so a
    // failure names the setting that could not be set.
    void Set(uint32_t k, SHORT value) { ASSERT_TRUE(SetValueOf(settings_.get(), k, value)) << k; }
    // Removes the setting from the section that holds it.
    void Drop(uint32_t k) {
        // Looks in the resolution group, the job section, the document section and then the top
        // level, stopping at the first holder that gives the child back. A holder FindByKey does
        // not find is skipped.
        for (MPersistentObject* holder :
             {settings_->FindByKey(key::kResolution), settings_->FindByKey(key::kJobSection),
              settings_->FindByKey(key::kDocumentSection), settings_.get()})
            if (MPersistentObject* removed = holder ? holder->RemoveChildByKey(k) : nullptr) {
                // The child handed back by RemoveChildByKey is deleted here, and the return stops
                // the search so the key is removed from one holder only.
                delete removed;
                return;
            }
        // Reached only when no holder had the key, so a wrong key fails the test rather than
        // silently leaving the setting in place.
        FAIL() << "no setting " << k;
    }

    SmallPrinter printer_;
    // Declared after printer_ on purpose: members are built in declaration order, and this
    // initializer reads printer_.Parts().
    TestOwner owner_{printer_.Parts(), BuiltInForms()};
    Owned settings_;
    std::unique_ptr<GDevMode> record_;
};

// --- Orientation -----------------------------------------------------------------------------

TEST_F(RecordConversionTest, OrientationFromTheRecordKeepsARotatedAngle) {
    struct Case {
        SHORT angle;
        SHORT keepRotated; // 929
        std::vector<SHORT> listed;
        SHORT asked; // dmOrientation
        SHORT expected;
    };
    const std::vector<SHORT> all{0, 90, 180, 270};
    // Traces from the table. At 270, asking portrait gives 180, and at 180 asking landscape gives
    // 270, so a 180 or 270 angle stays within that pair. With 929 set to 1, a 0 or 90 angle also
    // moves into it (0 plus landscape gives 270, 90 plus portrait gives 180). With only 0 and 90
    // listed, 270 plus portrait gives 0. With only 0 listed, landscape stays 0. Orientation 3
    // leaves the angle at 90.
    const Case cases[] = {
        {270, 0, all, DMORIENT_PORTRAIT, 180}, {180, 0, all, DMORIENT_LANDSCAPE, 270},
        {0, 1, all, DMORIENT_LANDSCAPE, 270},  {0, 0, all, DMORIENT_LANDSCAPE, 90},
        {90, 0, all, DMORIENT_PORTRAIT, 0},    {90, 1, all, DMORIENT_PORTRAIT, 180},
        {180, 1, all, DMORIENT_PORTRAIT, 180}, {270, 0, {0, 90}, DMORIENT_PORTRAIT, 0},
        {0, 0, {0}, DMORIENT_LANDSCAPE, 0},    {90, 0, all, 3, 90},
    };
    for (const Case& c : cases) {
        Reset();
        printer_.Set(key::kKeepRotated, c.keepRotated);
        // The test keeps ownership of its list and deletes it after the replace. Each case puts in
        // its own list of allowed angles, with every entry under key 0.
        auto* list = new GAttributeComposite(key::kOrientations);
        for (SHORT angle : c.listed)
            list->AddChild(Value(0, angle));
        ASSERT_TRUE(printer_.Configuration().ReplaceChildByKey(key::kOrientations, list));
        delete list;
        Set(key::kAngle, c.angle);
        DEVMODEW dm = Incoming(DM_ORIENTATION);
        dm.dmOrientation = c.asked;
        // Only DM_ORIENTATION is marked, so orientation is the only public field read.
        record_->PublicToModel(&dm, settings_.get());
        EXPECT_EQ(Setting(key::kAngle), c.expected)
            << "asked " << c.asked << " at " << c.angle << ", 929 = " << c.keepRotated;
    }
}

// 0 and 180 give portrait, 90 and 270 give landscape, and the orientation bit is set each time.
// The settings are not reset between these cases.
TEST_F(RecordConversionTest, OrientationToTheRecordByAngle) {
    struct Case {
        SHORT angle;
        SHORT expected;
    };
    for (const Case& c :
         {Case{0, DMORIENT_PORTRAIT}, Case{90, DMORIENT_LANDSCAPE}, Case{180, DMORIENT_PORTRAIT},
          Case{270, DMORIENT_LANDSCAPE}, Case{45, DMORIENT_LANDSCAPE}}) {
        Set(key::kAngle, c.angle);
        // 45 is no listed angle. The record's field is preset to landscape so the test can show
        // ModelToPublic leaves it as it was while still marking the bit.
        if (c.angle == 45)
            record_->GetBuffer()->dmOrientation = DMORIENT_LANDSCAPE; // left as it was
        const DEVMODEW dm = Outgoing();
        EXPECT_EQ(dm.dmOrientation, c.expected) << c.angle;
        EXPECT_TRUE(dm.dmFields & DM_ORIENTATION);
    }
    // With no angle setting, the record must not mark an orientation.
    Drop(key::kAngle);
    EXPECT_FALSE(Outgoing().dmFields & DM_ORIENTATION);
}

// --- Duplex ----------------------------------------------------------------------------------

TEST_F(RecordConversionTest, DuplexFollowsTheOrientationBothWays) {
    struct ToRecord {
        SHORT duplex; // 253
        SHORT angle;
        SHORT expected;
    };
    // Setting 1 at 0 degrees gives horizontal and at 90 gives vertical. Setting 2 gives the
    // opposite pair. 0 and the unknown 5 both give simplex, and the duplex bit is set in every
    // case.
    for (const ToRecord& c : {ToRecord{1, 0, DMDUP_HORIZONTAL}, ToRecord{1, 90, DMDUP_VERTICAL},
                              ToRecord{2, 0, DMDUP_VERTICAL}, ToRecord{2, 90, DMDUP_HORIZONTAL},
                              ToRecord{0, 0, DMDUP_SIMPLEX}, ToRecord{5, 90, DMDUP_SIMPLEX}}) {
        Set(key::kDuplex, c.duplex);
        Set(key::kAngle, c.angle);
        const DEVMODEW dm = Outgoing();
        EXPECT_EQ(dm.dmDuplex, c.expected) << c.duplex << " at " << c.angle;
        EXPECT_TRUE(dm.dmFields & DM_DUPLEX);
    }

    struct ToModel {
        SHORT dmDuplex;
        SHORT angle;
        SHORT expected; // 253, which starts as 1
    };
    // Vertical at 0 gives 2 and at 90 gives 1. Horizontal at 180 gives 1 and at 270 gives 2, so
    // 180 reads like 0 and 270 like 90. Simplex and the unknown 7 give 0. Vertical at 45 gives 1.
    for (const ToModel& c :
         {ToModel{DMDUP_VERTICAL, 0, 2}, ToModel{DMDUP_VERTICAL, 90, 1},
          ToModel{DMDUP_HORIZONTAL, 180, 1}, ToModel{DMDUP_HORIZONTAL, 270, 2},
          ToModel{DMDUP_SIMPLEX, 0, 0}, ToModel{7, 0, 0}, ToModel{DMDUP_VERTICAL, 45, 1}}) {
        Set(key::kDuplex, 1);
        Set(key::kAngle, c.angle);
        DEVMODEW dm = Incoming(DM_DUPLEX);
        dm.dmDuplex = c.dmDuplex;
        record_->PublicToModel(&dm, settings_.get());
        EXPECT_EQ(Setting(key::kDuplex), c.expected) << c.dmDuplex << " at " << c.angle;
    }
    // Without a duplex setting, DM_DUPLEX must be clear.
    Drop(key::kDuplex);
    EXPECT_FALSE(Outgoing().dmFields & DM_DUPLEX);
}

// The installable options the printer stores (its device sheet's configuration page) decide
// what a record's settings may ask of it, both ways and whatever the public fields mark: a
// record kept from before the duplex unit was taken off went on printing two-sided. Without
// the unit a record is one-sided (unless the back side is printed by hand) and has no
// booklet; the record written says so in its public part and its stored model alike, and
// the settings it was written from stay the caller's.
TEST_F(RecordConversionTest, DuplexAndBookletOnlyWithTheDuplexUnit) {
    struct Case {
        const char* what;
        SHORT unit;    // 308 of the installable options; -1: the printer stores none
        SHORT byHand;  // 245; -1 absent
        SHORT duplex;  // 253, asked 2
        SHORT booklet; // 279, asked 1
    };
    // Traces: with the unit, or with no options stored, duplex 2 and booklet 1 survive. Without
    // the unit, both drop to 0 unless the back-side option is 1, in which case duplex 2 stays and
    // only the booklet drops. An absent back-side option counts as 0.
    const Case cases[] = {
        {"no options stored", -1, -1, 2, 1},
        {"the duplex unit", 1, 0, 2, 1},
        {"no duplex unit", 0, 0, 0, 0},
        {"no unit, the back side by hand", 0, 1, 2, 0},
        {"no unit, no back-side option", 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // A booklet nothing but the unit blocks: full size, one page a sheet, on Letter.
        MPersistentObject* document = settings_->FindByKey(key::kDocumentSection);
        document->AddChild(Value(key::kBooklet, 1));
        document->AddChild(Value(keys::kScale, 100));
        document->AddChild(Value(keys::kPagesPerSheet, 1));
        // unit below 0 means the owner stores no installable options at all, which reset() with no
        // argument gives.
        if (c.unit >= 0) {
            owner_.installedOptions.reset(
                Group(key::kInstalledOptions, {Value(key::kDuplexUnit, c.unit)}));
            if (c.byHand >= 0)
                owner_.installedOptions->AddChild(Value(key::kBackSide, c.byHand));
        } else {
            owner_.installedOptions.reset();
        }

        // Read direction. Incoming(0) marks no public field, so the changes checked here come only
        // from the installable options.
        Set(key::kDuplex, 2);
        DEVMODEW in = Incoming(0);
        record_->PublicToModel(&in, settings_.get());
        EXPECT_EQ(Setting(key::kDuplex), c.duplex) << "read";
        EXPECT_EQ(Setting(key::kBooklet), c.booklet) << "read";

        // Both values are set again because the read above may have lowered them. The write
        // direction must then be checked from the asked values.
        Set(key::kDuplex, 2);
        Set(key::kBooklet, 1);
        ASSERT_EQ(record_->StoreModel(settings_.get()), 1);
        const DEVMODEW& out = *record_->GetBuffer();
        // The public part agrees with the stored model: duplex 2 here gives DMDUP_VERTICAL, and 0
        // gives simplex.
        EXPECT_EQ(out.dmDuplex, c.duplex ? DMDUP_VERTICAL : DMDUP_SIMPLEX);
        EXPECT_EQ(ValueOr(record_->GetModel(), key::kDuplex, -1), c.duplex);
        EXPECT_EQ(ValueOr(record_->GetModel(), key::kBooklet, -1), c.booklet);
        // The caller's settings still hold what was asked. The limit is applied only to what the
        // record stores.
        EXPECT_EQ(Setting(key::kDuplex), 2);
        EXPECT_EQ(Setting(key::kBooklet), 1);
    }
}

// --- Colour ----------------------------------------------------------------------------------

TEST_F(RecordConversionTest, ColourByTheColourCapability) {
    struct ToRecord {
        SHORT colourOn;   // 294
        SHORT mode;       // 296; -1 absent
        SHORT capability; // 339
        SHORT dmColor;
        bool bit;
    };
    // Traces: colour choice off at capability 2 gives colour. Mode 1 at capability 1 and mode 3 at
    // capability 0 give monochrome, and mode 0 at capability 1 gives colour. Mode 3 at capability
    // 2 marks no colour, and neither does an absent mode.
    for (const ToRecord& c :
         {ToRecord{0, 1, 2, DMCOLOR_COLOR, true}, ToRecord{1, 1, 1, DMCOLOR_MONOCHROME, true},
          ToRecord{1, 3, 0, DMCOLOR_MONOCHROME, true}, ToRecord{1, 0, 1, DMCOLOR_COLOR, true},
          ToRecord{1, 3, 2, DMCOLOR_MONOCHROME, false}, ToRecord{1, -1, 1, 0, false}}) {
        // Reset per case, because an earlier case may have dropped the colour mode.
        Reset();
        printer_.Set(key::kColourCapability, c.capability);
        Set(key::kColourOn, c.colourOn);
        if (c.mode < 0)
            Drop(key::kColourMode);
        else
            Set(key::kColourMode, c.mode);
        const DEVMODEW dm = Outgoing();
        EXPECT_EQ(bool(dm.dmFields & DM_COLOR), c.bit) << c.colourOn << "/" << c.mode;
        if (c.bit) {
            EXPECT_EQ(dm.dmColor, c.dmColor) << c.colourOn << "/" << c.mode;
        }
    }

    struct ToModel {
        SHORT dmColor;
        SHORT capability;
        SHORT expected; // 296, which starts as 5
    };
    Reset();
    // Monochrome gives 1 at capability 1 and 0, but 3 at capability 2. Colour gives 0 at
    // capability 1, 3 at capability 2 and 1 at capability 0. The unknown value 3 leaves the
    // starting 5.
    for (const ToModel& c :
         {ToModel{DMCOLOR_MONOCHROME, 1, 1}, ToModel{DMCOLOR_MONOCHROME, 2, 3},
          ToModel{DMCOLOR_MONOCHROME, 0, 1}, ToModel{DMCOLOR_COLOR, 1, 0},
          ToModel{DMCOLOR_COLOR, 2, 3}, ToModel{DMCOLOR_COLOR, 0, 1}, ToModel{3, 1, 5}}) {
        printer_.Set(key::kColourCapability, c.capability);
        Set(key::kColourOn, 1);
        Set(key::kColourMode, 5);
        DEVMODEW dm = Incoming(DM_COLOR);
        dm.dmColor = c.dmColor;
        record_->PublicToModel(&dm, settings_.get());
        EXPECT_EQ(Setting(key::kColourMode), c.expected) << c.dmColor << " at " << c.capability;
    }
    // Without the colour choice the record's colour changes nothing.
    Set(key::kColourOn, 0);
    // The mode was last set to 5 by the loop above, so an unchanged 5 shows the record's
    // monochrome was ignored.
    DEVMODEW dm = Incoming(DM_COLOR);
    dm.dmColor = DMCOLOR_MONOCHROME;
    record_->PublicToModel(&dm, settings_.get());
    EXPECT_EQ(Setting(key::kColourMode), 5);
}

// With application flag 0x80, a record's colour is monochrome where the printer's colour is
// optional (capability 0 or 2).
TEST_F(RecordConversionTest, ApplicationFlagAsksForMonochrome) {
    // A new record is built per capability after the printer and flags are set, because the flag
    // is read when the record is made.
    for (SHORT capability : {SHORT(0), SHORT(1), SHORT(2)}) {
        printer_.Set(key::kColourCapability, capability);
        owner_.flags = 0x80;
        GDevMode record(&owner_, nullptr);
        EXPECT_EQ(record.GetBuffer()->dmColor, capability == 1 ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME)
            << capability;
    }
}

TEST_F(RecordConversionTest, ColourMatchingMethodAndIntent) {
    struct ToRecord {
        SHORT matching; // 298; -1 absent
        SHORT method;   // 350
        SHORT intent;   // 351; -1 absent
        bool methodBit;
        DWORD dmICMMethod;
        bool intentBit;
        DWORD dmICMIntent;
    };
    // Traces: no matching setting marks neither field. Matching 0 gives DMICMMETHOD_NONE and no
    // intent. Method 0 gives NONE, methods 1 to 3 give SYSTEM, and 5 marks no method. Intents 0 to
    // 3 give contrast, saturate, colorimetric and absolute colorimetric. 9 or an absent intent
    // marks no intent.
    const ToRecord toRecord[] = {
        {-1, 0, 0, false, 0, false, 0},
        {1, 0, 0, true, DMICMMETHOD_NONE, true, DMICM_CONTRAST},
        {1, 2, 1, true, DMICMMETHOD_SYSTEM, true, DMICM_SATURATE},
        {1, 3, 2, true, DMICMMETHOD_SYSTEM, true, DMICM_COLORIMETRIC},
        {1, 1, 3, true, DMICMMETHOD_SYSTEM, true, DMICM_ABS_COLORIMETRIC},
        {1, 5, 3, false, 0, true, DMICM_ABS_COLORIMETRIC},
        {1, 1, -1, true, DMICMMETHOD_SYSTEM, false, 0},
        {1, 0, 9, true, DMICMMETHOD_NONE, false, 0},
        {0, 2, 1, true, DMICMMETHOD_NONE, false, 0},
    };
    for (const ToRecord& c : toRecord) {
        // Reset per case, because cases drop colour matching or the intent.
        Reset();
        if (c.matching < 0)
            Drop(key::kColourMatching);
        else
            Set(key::kColourMatching, c.matching);
        Set(key::kIcmMethod, c.method);
        if (c.intent < 0)
            Drop(key::kIcmIntent);
        else
            Set(key::kIcmIntent, c.intent);
        const DEVMODEW dm = Outgoing();
        const std::string what = std::to_string(c.matching) + "/" + std::to_string(c.method) + "/" +
                                 std::to_string(c.intent);
        EXPECT_EQ(bool(dm.dmFields & DM_ICMMETHOD), c.methodBit) << what;
        if (c.methodBit) {
            EXPECT_EQ(dm.dmICMMethod, c.dmICMMethod) << what;
        }
        EXPECT_EQ(bool(dm.dmFields & DM_ICMINTENT), c.intentBit) << what;
        if (c.intentBit) {
            EXPECT_EQ(dm.dmICMIntent, c.dmICMIntent) << what;
        }
    }

    struct ToModel {
        DWORD method;
        DWORD intent;
        SHORT expectedMethod; // 350
        SHORT expectedIntent; // 351
    };
    Reset();
    Set(key::kColourMatching, 1);
    // The reverse of the table above. DMICMMETHOD_NONE (1) gives 0 and methods 2 to 4 give 1.
    // Intents 1 to 4 (saturate, contrast, colorimetric, absolute) give 1, 0, 2 and 3. The unknown
    // 9 gives 0 for both, not the 1 and 3 the previous row left.
    for (const ToModel& c : {ToModel{1, 1, 0, 1}, ToModel{2, 2, 1, 0}, ToModel{3, 3, 1, 2},
                             ToModel{4, 4, 1, 3}, ToModel{9, 9, 0, 0}}) {
        DEVMODEW dm = Incoming(DM_ICMMETHOD | DM_ICMINTENT);
        dm.dmICMMethod = c.method;
        dm.dmICMIntent = c.intent;
        record_->PublicToModel(&dm, settings_.get());
        EXPECT_EQ(Setting(key::kIcmMethod), c.expectedMethod) << c.method;
        EXPECT_EQ(Setting(key::kIcmIntent), c.expectedIntent) << c.intent;
    }
    // Colour matching off: the record's fields change nothing.
    Set(key::kColourMatching, 0);
    // Values differing from what the record asks for, so any write would show.
    Set(key::kIcmMethod, 0);
    Set(key::kIcmIntent, 3);
    DEVMODEW dm = Incoming(DM_ICMMETHOD | DM_ICMINTENT);
    dm.dmICMMethod = 2;
    dm.dmICMIntent = 1;
    record_->PublicToModel(&dm, settings_.get());
    EXPECT_EQ(Setting(key::kIcmMethod), 0);
    EXPECT_EQ(Setting(key::kIcmIntent), 3);
}

// --- Collation and copies --------------------------------------------------------------------

TEST_F(RecordConversionTest, CollationWhereThePrinterCollates) {
    struct Case {
        SHORT available; // 231 of the configuration
        SHORT collate;   // 292
        bool bit;
        SHORT dmCollate;
    };
    // Collation is marked only where the printer offers it. Where it does not, dmCollate reads 0
    // even with collate set to 1.
    for (const Case& c : {Case{1, 1, true, 1}, Case{1, 0, true, 0}, Case{0, 1, false, 0}}) {
        printer_.Set(key::kCollation, c.available);
        Set(key::kCollate, c.collate);
        const DEVMODEW dm = Outgoing();
        EXPECT_EQ(bool(dm.dmFields & DM_COLLATE), c.bit) << c.available << "/" << c.collate;
        EXPECT_EQ(dm.dmCollate, c.dmCollate) << c.available << "/" << c.collate;
    }

    struct ToModel {
        SHORT available;
        DWORD fields;
        SHORT dmCollate;
        SHORT expected; // 292, which starts as 7
    };
    // Traces: marked and offered, 1 gives 1. Not offered gives 0. Offered but DM_COLLATE unmarked
    // also gives 0, not the starting 7. A marked 0 gives 0, and a marked 2 leaves 7.
    for (const ToModel& c :
         {ToModel{1, DM_COLLATE, 1, 1}, ToModel{0, DM_COLLATE, 1, 0}, ToModel{1, 0, 1, 0},
          ToModel{1, DM_COLLATE, 0, 0}, ToModel{1, DM_COLLATE, 2, 7}}) {
        printer_.Set(key::kCollation, c.available);
        Set(key::kCollate, 7);
        DEVMODEW dm = Incoming(c.fields);
        dm.dmCollate = c.dmCollate;
        record_->PublicToModel(&dm, settings_.get());
        EXPECT_EQ(Setting(key::kCollate), c.expected) << c.available << "/" << c.dmCollate;
    }

    // Where the model offers collation, the printer collates only while its installable
    // options say so (the configuration page ties 310 to the hard disk); a printer that
    // stores none is taken at its model's word.
    struct Installed {
        SHORT collates; // 310 of the installable options; -1: none stored
        SHORT dmCollate;
    };
    printer_.Set(key::kCollation, 1);
    // Option 310 at 0 stops collation both ways even though the model offers it. At 1, or with
    // nothing stored, collation follows the model.
    for (const Installed& c : {Installed{0, 0}, Installed{1, 1}, Installed{-1, 1}}) {
        if (c.collates >= 0)
            owner_.installedOptions.reset(
                Group(key::kInstalledOptions, {Value(key::kPrinterCollates, c.collates)}));
        else
            owner_.installedOptions.reset();
        Set(key::kCollate, 1);
        const DEVMODEW out = Outgoing();
        EXPECT_EQ(bool(out.dmFields & DM_COLLATE), c.dmCollate == 1) << c.collates;
        EXPECT_EQ(out.dmCollate, c.dmCollate) << c.collates;
        // Collate set to 7 before the read so that the expected 0 or 1 can only come from the
        // conversion.
        Set(key::kCollate, 7);
        DEVMODEW in = Incoming(DM_COLLATE);
        in.dmCollate = 1;
        record_->PublicToModel(&in, settings_.get());
        EXPECT_EQ(Setting(key::kCollate), c.dmCollate) << c.collates;
    }
    // With options saying the printer does not collate, AdjustCollate clears both the bit and the
    // value on the record's own buffer.
    owner_.installedOptions.reset(Group(key::kInstalledOptions, {Value(key::kPrinterCollates, 0)}));
    record_->GetBuffer()->dmFields |= DM_COLLATE;
    record_->GetBuffer()->dmCollate = 1;
    record_->AdjustCollate();
    EXPECT_FALSE(record_->GetBuffer()->dmFields & DM_COLLATE);
    EXPECT_EQ(record_->GetBuffer()->dmCollate, 0);
    // Options are removed again, so the checks below depend only on the model's collation offer.
    owner_.installedOptions.reset();

    // The record's own collation follows the printer's.
    printer_.Set(key::kCollation, 1);
    DEVMODEW& own = *record_->GetBuffer();
    own.dmFields &= ~DWORD(DM_COLLATE);
    // With the printer collating, AdjustCollate marks collation and sets 1. A later value of 5 is
    // forced back to 1, and once the printer stops collating both the bit and the value are
    // cleared.
    record_->AdjustCollate();
    EXPECT_TRUE(own.dmFields & DM_COLLATE);
    EXPECT_EQ(own.dmCollate, 1);
    own.dmCollate = 5;
    record_->AdjustCollate();
    EXPECT_EQ(own.dmCollate, 1);
    printer_.Set(key::kCollation, 0);
    record_->AdjustCollate();
    EXPECT_FALSE(own.dmFields & DM_COLLATE);
    EXPECT_EQ(own.dmCollate, 0);
}

TEST_F(RecordConversionTest, Copies) {
    Set(key::kCopies, 42);
    DEVMODEW dm = Outgoing();
    EXPECT_TRUE(dm.dmFields & DM_COPIES);
    EXPECT_EQ(dm.dmCopies, 42);
    // Incoming replaces every field of dm, so nothing from the outgoing record reaches the read.
    dm = Incoming(DM_COPIES);
    dm.dmCopies = 3;
    record_->PublicToModel(&dm, settings_.get());
    EXPECT_EQ(Setting(key::kCopies), 3);
    Drop(key::kCopies);
    EXPECT_FALSE(Outgoing().dmFields & DM_COPIES);
}

// An application's copies outside what the printer takes (1 to 999 here) must not reach the
// settings: -3 went on as 65,533 page copies of an XL job, and the sheet showed "-3".
TEST_F(RecordConversionTest, CopiesStayWithinThePrintersRange) {
    struct Case {
        short incoming;
        SHORT stored;
    };
    // Values below 1 (0, -3, -32768) are stored as 1. Values above 999 (1000, 32767) are stored as
    // 999. The same clamped value comes back out to the record.
    for (const Case& c : std::vector<Case>{
             {1, 1}, {999, 999}, {0, 1}, {-3, 1}, {-32768, 1}, {1000, 999}, {32767, 999}}) {
        // Reset per case, so a stored value from the previous case cannot stand in for the clamp.
        Reset();
        DEVMODEW dm = Incoming(DM_COPIES);
        dm.dmCopies = c.incoming;
        record_->PublicToModel(&dm, settings_.get());
        EXPECT_EQ(Setting(key::kCopies), c.stored) << c.incoming;
        EXPECT_EQ(Outgoing().dmCopies, c.stored) << c.incoming;
    }
}

// --- Resolution and quality presets ----------------------------------------------------------

TEST_F(RecordConversionTest, ResolutionsAndQualityPresetsFromTheRecord) {
    struct Case {
        const char* what;
        DWORD fields;
        SHORT quality; // dmPrintQuality
        SHORT y;       // dmYResolution
        bool presetList;
        SHORT x323, y324, preset902, enhancement250;
    };
    const DWORD both = DM_PRINTQUALITY | DM_YRESOLUTION;
    // Traces: -4 gives 1200 dpi with preset -4, and -1 gives 300 with preset -1. An absent preset
    // (-7) falls back to 600 and preset 1. Without presets, the two-entry list gives 600 for -4
    // and 1200 for -1, its last entry. 1200 by 1200 picks preset -4, while 333 gives 600 with
    // preset -3. 1200 without a marked y resolution is ignored.
    const Case cases[] = {
        {"the best preset", DM_PRINTQUALITY, -4, 0, true, 1200, 1200, -4, 4},
        {"the draft preset", DM_PRINTQUALITY, -1, 0, true, 300, 300, -1, 0},
        {"a preset that is not there", DM_PRINTQUALITY, -7, 0, true, 600, 600, 1, 4},
        // Without a preset list the resolution list stands in: -4 its first entry, -1 its
        // fourth, or its last when it is shorter.
        {"-4 without presets", DM_PRINTQUALITY, -4, 0, false, 600, 600, -4, 4},
        {"-1 without presets", DM_PRINTQUALITY, -1, 0, false, 1200, 1200, -1, 4},
        {"a resolution the printer has", both, 1200, 1200, true, 1200, 1200, -4, 4},
        {"one it has not", both, 333, 333, true, 600, 600, -3, 4},
        {"without the y resolution", DM_PRINTQUALITY, 1200, 0, true, 600, 600, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A local printer, owner and record, so removing the preset list leaves the fixture's
        // printer_ untouched.
        SmallPrinter printer;
        if (!c.presetList) {
            printer.Remove(key::kQualityPresets);
            // A resolution list of two entries.
            auto* list = Holding(new GAttributeComposite(key::kResolutions),
                                 {SmallPrinter::ResolutionEntry(600, 1, 0),
                                  SmallPrinter::ResolutionEntry(1200, 1, 0)});
            printer.Configuration().ReplaceChildByKey(key::kResolutions, list);
            delete list;
        }
        TestOwner owner(printer.Parts());
        GDevMode record(&owner, nullptr);
        Owned settings(owner.GetDefaultSettings());
        DEVMODEW dm = Incoming(c.fields);
        dm.dmPrintQuality = c.quality;
        dm.dmYResolution = c.y;
        record.PublicToModel(&dm, settings.get());
        EXPECT_EQ(ValueOr(settings.get(), key::kResolutionX, 0), c.x323);
        EXPECT_EQ(ValueOr(settings.get(), key::kResolutionY, 0), c.y324);
        EXPECT_EQ(ValueOr(settings.get(), key::kQualityPreset, 0), c.preset902);
        // Key 250 is read by its number.
        EXPECT_EQ(ValueOr(settings.get(), 250, 0), c.enhancement250);
    }
}

// The third value (325) and the enhancement (911) must be those of a resolution-list entry at
// the new resolution.
TEST_F(RecordConversionTest, TheResolutionEntryGivesBitsAndEnhancement) {
    struct Case {
        SHORT resolution;
        SHORT bits, enhancement; // before
        SHORT expectedBits, expectedEnhancement;
    };
    // The list has 600 x 1 (enhancement 0), 1200 x 1 (0), 600 x 2 (180) and 300 x 1 (0).
    for (const Case& c : {Case{600, 2, 0, 2, 180}, Case{600, 4, 0, 2, 180}, Case{600, 1, 0, 1, 0},
                          Case{1200, 1, 0, 1, 0}, Case{1200, 2, 180, 1, 0}}) {
        // Reset per case, because the bits and enhancement are changed by each conversion.
        Reset();
        Set(key::kBits, c.bits);
        Set(key::kEnhancement, c.enhancement);
        DEVMODEW dm = Incoming(DM_PRINTQUALITY | DM_YRESOLUTION);
        dm.dmPrintQuality = c.resolution;
        dm.dmYResolution = c.resolution;
        record_->PublicToModel(&dm, settings_.get());
        EXPECT_EQ(Setting(key::kBits), c.expectedBits) << c.resolution << " x " << c.bits;
        EXPECT_EQ(Setting(key::kEnhancement), c.expectedEnhancement)
            << c.resolution << " x " << c.bits;
    }
}

TEST_F(RecordConversionTest, ResolutionsAndQualityPresetsToTheRecord) {
    // A positive preset id: the resolution itself.
    DEVMODEW dm = Outgoing();
    // Default settings carry a positive preset, so both resolution fields are 600 and both bits
    // are set.
    EXPECT_EQ(dm.dmPrintQuality, 600);
    EXPECT_EQ(dm.dmYResolution, 600);
    EXPECT_EQ(dm.dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION), DM_PRINTQUALITY | DM_YRESOLUTION);
    // A preset: the preset whose resolution and settings the model has.
    Set(key::kQualityPreset, -1);
    dm = Outgoing();
    // With a preset, only DM_PRINTQUALITY is marked and it holds the preset's value. dmYResolution
    // still reads 600 but is not marked.
    EXPECT_EQ(dm.dmPrintQuality, -3);
    EXPECT_EQ(dm.dmYResolution, 600);
    EXPECT_EQ(dm.dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION), DWORD(DM_PRINTQUALITY));
    Set(250, 0);
    EXPECT_EQ(Outgoing().dmPrintQuality, -2);
    // No preset matches: the fields stay as they were.
    Set(250, 9);
    // Outgoing copies the record's buffer, so when no preset matches, the 77 written here comes
    // back unchanged.
    record_->GetBuffer()->dmPrintQuality = 77;
    EXPECT_EQ(Outgoing().dmPrintQuality, 77);
    // Without a resolution, no resolution fields.
    Drop(key::kResolutionY);
    // With no y resolution, neither resolution bit is marked.
    EXPECT_EQ(Outgoing().dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION), 0u);
}

// --- Paper -----------------------------------------------------------------------------------

TEST_F(RecordConversionTest, PaperSizesByTheirNumbers) {
    struct ToModel {
        SHORT dmPaperSize;
        SHORT expected;
    };
    owner_.defaultPaper = kLetter;
    // Traces: A4 and Legal map by number. The unknown 70 gives the owner's default paper, set to
    // Letter above. DMPAPER_USER's number gives the custom size. The paper is set to 99 before
    // each case so no result is left over.
    for (const ToModel& c : {ToModel{kDmA4, kA4}, ToModel{kDmLegal, kLegal}, ToModel{70, kLetter},
                             ToModel{kDmUser, kCustom}}) {
        Set(key::kPaper, 99);
        DEVMODEW dm = Incoming(DM_PAPERSIZE);
        dm.dmPaperSize = c.dmPaperSize;
        record_->PublicToModel(&dm, settings_.get());
        EXPECT_EQ(Setting(key::kPaper), c.expected) << c.dmPaperSize;
    }

    struct ToRecord {
        SHORT paper;
        bool bit;
        SHORT dmPaperSize;
        bool dimensions;
    };
    // A4 marks only the size. The unknown 99 marks nothing. Custom marks DMPAPER_USER plus both
    // dimensions, 2159 x 2794 tenths of a millimetre, which is 8.5 x 11 inches.
    for (const ToRecord& c : {ToRecord{kA4, true, kDmA4, false}, ToRecord{99, false, 0, false},
                              ToRecord{SHORT(kCustom), true, kDmUser, true}}) {
        Set(key::kPaper, c.paper);
        const DEVMODEW dm = Outgoing();
        EXPECT_EQ(bool(dm.dmFields & DM_PAPERSIZE), c.bit) << c.paper;
        if (c.bit) {
            EXPECT_EQ(dm.dmPaperSize, c.dmPaperSize);
        }
        EXPECT_EQ(bool(dm.dmFields & DM_PAPERWIDTH), c.dimensions) << c.paper;
        EXPECT_EQ(bool(dm.dmFields & DM_PAPERLENGTH), c.dimensions) << c.paper;
        if (c.dimensions) {
            EXPECT_EQ(dm.dmPaperWidth, 2159);
            EXPECT_EQ(dm.dmPaperLength, 2794);
        }
    }
}

// Custom sizes are held within the printer's smallest (3 x 5 inches) and largest (8.5 x 14)
// custom size, measured at the model's resolution (600 when it names none).
TEST_F(RecordConversionTest, CustomSizesStayWithinThePrintersLimits) {
    struct Case {
        SHORT width, length;
        SHORT resolution;
        SHORT expectedWidth, expectedLength;
    };
    // Limits in tenths of a millimetre: 3 x 5 inches is 762 x 1270, and 8.5 x 14 is 2159 x 3556.
    // So 100 x 9000 becomes 762 x 3556, and 3000 x 1000 becomes 2159 x 1270. Resolution 0 gives
    // the same as 600.
    for (const Case& c : {Case{2000, 2500, 600, 2000, 2500}, Case{100, 9000, 600, 762, 3556},
                          Case{3000, 1000, 300, 2159, 1270}, Case{100, 9000, 0, 762, 3556}}) {
        Reset();
        Set(key::kResolutionX, c.resolution);
        Set(key::kResolutionY, c.resolution);
        Drop(key::kCustomWidth); // made again
        DEVMODEW dm = Incoming(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH);
        dm.dmPaperSize = kDmUser;
        dm.dmPaperWidth = c.width;
        dm.dmPaperLength = c.length;
        record_->PublicToModel(&dm, settings_.get());
        EXPECT_EQ(Setting(key::kPaper), kCustom);
        EXPECT_EQ(Setting(key::kCustomWidth), c.expectedWidth) << c.width << " at " << c.resolution;
        EXPECT_EQ(Setting(key::kCustomLength), c.expectedLength)
            << c.length << " at " << c.resolution;
    }
    // A printer without custom-size limits takes the size as it is.
    printer_.Remove(key::kPaperSizes);
    DEVMODEW dm = Incoming(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH);
    dm.dmPaperSize = kDmUser;
    dm.dmPaperWidth = 100;
    dm.dmPaperLength = 9000;
    record_->PublicToModel(&dm, settings_.get());
    EXPECT_EQ(Setting(key::kCustomWidth), 100);
    EXPECT_EQ(Setting(key::kCustomLength), 9000);
}

// --- Paper sources and forms -------------------------------------------------------------------

TEST_F(RecordConversionTest, PaperSourcesByBinNumberAndName) {
    struct ToModel {
        SHORT bin;
        SHORT expected; // 258, which starts as 19
    };
    // The manual bin gives the multi-purpose tray and the lower bin gives tray 2. The unknown bin
    // 99 leaves the source at kTrayByType.
    for (const ToModel& c : {ToModel{SHORT(kBinManual), kMultiPurposeTray},
                             ToModel{SHORT(kBinLower), kTray2}, ToModel{99, kTrayByType}}) {
        Set(key::kSource, kTrayByType);
        DEVMODEW dm = Incoming(DM_DEFAULTSOURCE);
        dm.dmDefaultSource = c.bin;
        record_->PublicToModel(&dm, settings_.get());
        EXPECT_EQ(Setting(key::kSource), c.expected) << c.bin;
    }

    struct ToRecord {
        SHORT tray;       // 258
        const char* name; // 261
        bool bit;
        SHORT bin;
    };
    // A source name that is a tray's name ("Tray 1") decides the bin even for the unknown tray 33.
    // A name that is not a tray's ("Plain") leaves the tray to decide. Tray 33 with no name marks
    // no source.
    for (const ToRecord& c :
         {ToRecord{kTray2, "", true, SHORT(kBinLower)},
          ToRecord{kTrayByType, "", true, SHORT(kBinAuto)},
          ToRecord{kTray2, "Tray 1", true, SHORT(kBinUpper)},
          ToRecord{kTray2, "Plain", true, SHORT(kBinLower)}, ToRecord{33, "", false, 0},
          ToRecord{33, "Tray 1", true, SHORT(kBinUpper)}}) {
        Set(key::kSource, c.tray);
        // The source-name setting is dereferenced unchecked, so the default settings must hold it.
        FindSetting<GStringAttribute>(settings_.get(), key::kSourceName)->SetValue(c.name);
        const DEVMODEW dm = Outgoing();
        EXPECT_EQ(bool(dm.dmFields & DM_DEFAULTSOURCE), c.bit) << c.tray << " " << c.name;
        if (c.bit) {
            EXPECT_EQ(dm.dmDefaultSource, c.bin) << c.tray << " " << c.name;
        }
    }

    KvCString name;
    // Returns 1 and the tray's name for the manual bin, but 0 for the auto bin.
    EXPECT_EQ(record_->GetSourceName(settings_.get(), SHORT(kBinManual), name), 1);
    EXPECT_EQ(name, KvCString("Multi-purpose tray"));
    EXPECT_EQ(record_->GetSourceName(settings_.get(), SHORT(kBinAuto), name), 0);
}

// Where the paper comes by form (source 15), the record names the form.
TEST_F(RecordConversionTest, TheFormSourceNamesItsForm) {
    // Maps kBinFormSource to the by-form tray, giving that tray a bin the record can name.
    EXPECT_TRUE(printer_.Parts().trays->AddMapping(
        new GResourceMapping(10505, kBinFormSource, kTrayByForm)));
    Set(key::kSource, kTrayByForm);
    Set(key::kPaper, kA4);
    DEVMODEW dm = Outgoing();
    EXPECT_EQ(dm.dmDefaultSource, DMBIN_FORMSOURCE);
    EXPECT_TRUE(dm.dmFields & DM_FORMNAME);
    EXPECT_EQ(KvWString(dm.dmFormName), KvWString("A4"));
    // Any other tray drops the form-name mark.
    Set(key::kSource, kTray1);
    EXPECT_FALSE(Outgoing().dmFields & DM_FORMNAME);

    struct ToModel {
        const char16_t* form;
        SHORT expected; // 260, which starts as Letter
    };
    // Legal and A4 set the paper. Tabloid and Nowhere leave it at Letter.
    for (const ToModel& c : {ToModel{u"Legal", kLegal}, ToModel{u"A4", kA4},
                             ToModel{u"Tabloid", kLetter}, ToModel{u"Nowhere", kLetter}}) {
        Set(key::kPaper, kLetter);
        DEVMODEW in = Incoming(DM_DEFAULTSOURCE | DM_FORMNAME);
        in.dmDefaultSource = DMBIN_FORMSOURCE;
        // Copies without a terminator. Incoming zeroed the array, so the name stays terminated as
        // long as it is shorter than the array's 32 characters.
        std::copy(c.form, c.form + std::char_traits<char16_t>::length(c.form), in.dmFormName);
        record_->PublicToModel(&in, settings_.get());
        EXPECT_EQ(Setting(key::kPaper), c.expected);
    }
}

// The form name was "Letter" whatever the paper: it names the paper chosen (flag clear) and
// is empty for the custom size, which no form names.
TEST_F(RecordConversionTest, TheFormNameIsThePaperChosen) {
    struct Case {
        SHORT paper; // 260
        const char16_t* name;
    };
    // The record is not reset between cases, so a longer name written earlier would show through
    // unless the whole field is cleared. The all_of check below tests that.
    for (const Case& c :
         {Case{kA4, u"A4"}, Case{kLegal, u"Legal"}, Case{kLetter, u"Letter"}, Case{kCustom, u""}}) {
        Set(key::kSource, kTray1);
        Set(key::kPaper, c.paper);
        const DEVMODEW dm = Outgoing();
        EXPECT_EQ(std::u16string(dm.dmFormName), std::u16string(c.name)) << c.paper;
        EXPECT_FALSE(dm.dmFields & DM_FORMNAME) << c.paper;
        EXPECT_TRUE(
            std::all_of(std::begin(dm.dmFormName) + std::char_traits<char16_t>::length(c.name),
                        std::end(dm.dmFormName), [](WCHAR w) { return w == 0; }))
            << "nothing of another name is left";
    }
}

// --- Records for applications --------------------------------------------------------------

// Application flags 0x40000 and 0x100 ask for the public part only.
TEST_F(RecordConversionTest, FlagsCutTheRecordToItsPublicPart) {
    for (DWORD flags : {DWORD(0x40000), DWORD(0x100)}) {
        owner_.flags = flags;
        // 1172 bytes filled with 0xEE. At offset 68 is dmSize, which must be 220 (the size of
        // DEVMODEW). At offset 70 is dmDriverExtra, which must be 0. All 952 bytes after the
        // public part (1172 - 220) must stay 0xEE, untouched.
        std::vector<BYTE> out(1172, 0xEE);
        ASSERT_EQ(record_->WriteRecord(reinterpret_cast<DEVMODEW*>(out.data())), 1);
        EXPECT_EQ(Word(out.data(), 68), 220);
        EXPECT_EQ(Word(out.data(), 70), 0);
        EXPECT_EQ(std::count(out.begin() + 220, out.end(), 0xEE), 952) << flags;
    }
}

} // namespace
