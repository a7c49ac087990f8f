/*
 * Checks the value type that ties a form id to a tray value and a second value, and the database
 * that keeps these associations as children of a GAttributeComposite. Forms without an association
 * answer the default pair, tray 0 and second value 11913. SetAssociation and ResetForm drop every
 * association of the form and append the new one at the end, so child order, and with it ListForms
 * and the "first non-default" answers, follows the order of setting. Copies share the child
 * objects but change apart, and the stored form is checked byte for byte, on round trips and when
 * the store holds another version or duplicate forms.
 */
#include "model/GFormToTrayDatabase.h"
#include "kv/KvFactory.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Triple = std::tuple<WORD, WORD, WORD>; // form id, tray value, second value

// Collects the associations in child order as comparable triples, so tests can check both contents
// and order.
std::vector<Triple> associationsOf(const GFormToTrayDatabase& database) {
    std::vector<Triple> triples;
    const GAttributeComposite& associations = database.GetAssociations();
    for (uint32_t i = 0; i < associations.ChildCount(); ++i) {
        // Children of other classes cast to null and are left out, as the GValueAttribute child in
        // the last test shows.
        const auto* a = dynamic_cast<const GFormToTrayAssociation*>(associations.ChildAt(i));
        if (a)
            triples.emplace_back(a->GetFormId(), a->GetTray(), a->GetSecondValue());
    }
    return triples;
}

// An attribute of the association as it stores it: the value attribute's class tag and
// fields.
std::string valueBytes(const GValueAttribute& value) {
    // A 2-byte class tag written before the value's own fields, which is how the association
    // stores each of its three values.
    return le16(GValueAttribute::kClassId) + fieldsOnFile(value);
}

TEST(GFormToTrayAssociation, HoldsFormTrayAndSecondValue) {
    const GFormToTrayAssociation association(9, 0x8002, 11001);
    EXPECT_EQ(association.GetFormId(), 9);
    EXPECT_EQ(association.GetTray(), 0x8002);
    EXPECT_EQ(association.GetSecondValue(), 11001);
    EXPECT_TRUE(association.IsClassId(1013));
    EXPECT_TRUE(association.IsClassId(753));
    EXPECT_TRUE(association.IsClassId(751));
    // Apply is called through a const_cast because it is not const; with a null argument it still
    // reports 1.
    EXPECT_EQ(const_cast<GFormToTrayAssociation&>(association).Apply(nullptr), 1);

    // Changing any one of the three values on its own breaks IsSameContents.
    EXPECT_TRUE(GFormToTrayAssociation(9, 0x8002, 11001).IsSameContents(&association));
    EXPECT_FALSE(GFormToTrayAssociation(9, 0x8002, 11002).IsSameContents(&association));
    EXPECT_FALSE(GFormToTrayAssociation(8, 0x8002, 11001).IsSameContents(&association));
    EXPECT_FALSE(GFormToTrayAssociation(9, 2, 11001).IsSameContents(&association));
    const GFormToTrayAssociation empty;
    // The OR is zero only if all three default values are zero.
    EXPECT_EQ(empty.GetFormId() | empty.GetTray() | empty.GetSecondValue(), 0);
}

// The three values are stored as object graphs, so their class tags are part of the bytes
// written and of the count.
TEST(GFormToTrayAssociation, StoresItsValuesAsGraphsAndCountsTheirTags) {
    GFormToTrayAssociation association(9, 3, 11001);
    association.SetKey(4);
    const std::string fields = fieldsOnFile(association);
    // The association's flagged part followed by version 1.
    const std::string flagged = flaggedPart(association) + le32(1);
    ASSERT_GT(fields.size(), flagged.size());
    EXPECT_EQ(fields.substr(0, flagged.size()), flagged);
    // 20 bytes of flagged part, 4 of version, then three values of a 2-byte tag plus 26 bytes
    // each: 20 + 4 + 84 = 108.
    EXPECT_EQ(fields.size(), 20u + 4u + 3u * (2u + 26u));
    EXPECT_EQ(association.storedByteCount(), fields.size());
    expectCountsMatchSaves(association);
    for (const StreamKind& kind : allStreamKinds()) {
        // Every stream kind must save and restore an equal association.
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&association)));
        EXPECT_TRUE(association.equals(back.get())) << kind.name;
    }

    // The tray value comes first, then the form id and the second value.
    GFormToTrayAssociation target;
    // The three values are given as 3, 9 and 7 in that order, so reading tray 3, form 9 and second
    // value 7 proves the read order.
    withFile(flagged + valueBytes(GValueAttribute(3, 0)) + valueBytes(GValueAttribute(9, 0)) +
                 valueBytes(GValueAttribute(7, 0)),
             [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(target.GetTray(), 3);
    EXPECT_EQ(target.GetFormId(), 9);
    EXPECT_EQ(target.GetSecondValue(), 7);
}

TEST(GFormToTrayDatabase, AnswersTheDefaultPairForFormsWithoutAssociation) {
    const GFormToTrayDatabase database;
    EXPECT_EQ(database.GetDefaultTray(), 0);
    EXPECT_EQ(database.GetDefaultSecondValue(), 11913);
    // Includes 0 and 0xFFFF so that both ends of the WORD range fall back to the default pair.
    for (WORD form : std::initializer_list<WORD>{0, 1, 9, 0xFFFF}) {
        EXPECT_EQ(database.GetTrayForForm(form), 0);
        EXPECT_EQ(database.GetSecondValueForForm(form), 11913);
        EXPECT_FALSE(database.HasForm(form));
    }
    EXPECT_FALSE(database.HasNonDefaultAssociation());
    EXPECT_EQ(database.GetFirstNonDefaultTray(), 0);
    EXPECT_EQ(database.GetFirstNonDefaultSecondValue(), 11913);
    // Reverse look-ups that find nothing answer the default other half of the pair.
    EXPECT_EQ(database.GetSecondValueForTray(2), 11913);
    EXPECT_EQ(database.GetTrayForSecondValue(11001), 0);
    EXPECT_EQ(database.FindByForm(1), nullptr);

    const GFormToTrayDatabase keyed(510);
    EXPECT_EQ(keyed.Key(), 510u);
    EXPECT_EQ(keyed.GetDefaultSecondValue(), 11913);
    EXPECT_TRUE(keyed.IsClassId(1012));
    EXPECT_TRUE(keyed.IsClassId(753));
    // The factory must build an object for class id 1012, the database's own id.
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(1012));
    EXPECT_NE(made, nullptr);
    EXPECT_STREQ(KvStringIDForClassId(1013).data(), "GFormToTrayAssociation");
    EXPECT_STREQ(KvStringIDForClassId(1012).data(), "GFormToTrayDatabase");
}

// Setting form 1 again removes its old association and appends the new one, so form 5 ends up
// first.
TEST(GFormToTrayDatabase, KeepsOneAssociationPerFormAtTheEnd) {
    GFormToTrayDatabase database;
    database.SetAssociation(1, 2, 11001);
    database.SetAssociation(5, 3, 11002);
    database.SetAssociation(1, 4, 11003);
    EXPECT_EQ(associationsOf(database), (std::vector<Triple>{{5, 3, 11002}, {1, 4, 11003}}));
    EXPECT_EQ(database.GetTrayForForm(1), 4);
    EXPECT_EQ(database.GetSecondValueForForm(1), 11003);
    ASSERT_NE(database.FindByTray(3), nullptr);
    EXPECT_EQ(database.FindByTray(3)->GetFormId(), 5);
    ASSERT_NE(database.FindBySecondValue(11003), nullptr);
    EXPECT_EQ(database.FindBySecondValue(11003)->GetFormId(), 1);
    EXPECT_EQ(database.GetSecondValueForTray(4), 11003);
    EXPECT_EQ(database.GetTrayForSecondValue(11002), 3);
    EXPECT_TRUE(database.IsTrayUsed(4));
    // Tray 2 belonged only to the association that was replaced.
    EXPECT_FALSE(database.IsTrayUsed(2)) << "the replaced association is gone";
    EXPECT_TRUE(database.IsSecondValueUsed(11002));
    EXPECT_TRUE(database.HasTrayPair(3, 11002));
    // HasTrayPair needs both values on the same association; tray 3 and 11003 belong to different
    // forms.
    EXPECT_FALSE(database.HasTrayPair(3, 11003));

    GValueVector<WORD> forms;
    database.ListForms(forms);
    // ListForms gives forms in child order, not sorted.
    EXPECT_EQ(std::vector<WORD>(forms.begin(), forms.end()), (std::vector<WORD>{5, 1}));

    database.RemoveForm(5);
    // Removing a form that has no association changes nothing.
    database.RemoveForm(77);
    EXPECT_EQ(associationsOf(database), (std::vector<Triple>{{1, 4, 11003}}));
    database.Clear();
    EXPECT_TRUE(associationsOf(database).empty());
}

// ResetForm turns a form's association into the default pair, tray 0 and 11913, and keeps it in
// the database.
TEST(GFormToTrayDatabase, AResetFormKeepsADefaultAssociation) {
    GFormToTrayDatabase database;
    database.SetAssociation(1, 2, 11001);
    database.SetAssociation(3, 0, 11913);
    EXPECT_TRUE(database.HasNonDefaultAssociation());
    database.ResetForm(1);
    EXPECT_TRUE(database.HasForm(1));
    // The reset form moves behind form 3 because its new association is appended.
    EXPECT_EQ(associationsOf(database), (std::vector<Triple>{{3, 0, 11913}, {1, 0, 11913}}));
    EXPECT_FALSE(database.HasNonDefaultAssociation()) << "reset forms hold the default pair";
    // ResetForm adds a default association even for a form that had none.
    database.ResetForm(7);
    EXPECT_TRUE(database.HasForm(7)) << "a form without association gets the default one";

    // Either half of the pair alone makes an association non-default.
    database.SetAssociation(8, 0, 11000);
    EXPECT_TRUE(database.HasNonDefaultAssociation());
    database.ResetForm(8);
    // After form 8 is reset, tray 1 alone with the default second value is enough.
    database.SetAssociation(8, 1, 11913);
    EXPECT_TRUE(database.HasNonDefaultAssociation());
}

// The two halves are chosen separately: the tray comes from form 2, the first with a non-zero
// tray, although its second value is the default; the second value comes from form 3, the first
// whose second value differs from 11913.
TEST(GFormToTrayDatabase, FirstNonDefaultValuesComeFromTheEarliestAssociation) {
    GFormToTrayDatabase database;
    database.SetAssociation(1, 0, 11913);
    database.SetAssociation(2, 5, 11913);
    database.SetAssociation(3, 6, 11001);
    database.SetAssociation(4, 7, 11002);
    EXPECT_EQ(database.GetFirstNonDefaultTray(), 5);
    EXPECT_EQ(database.GetFirstNonDefaultSecondValue(), 11001);
}

// duplicate shares the association objects, yet SetAssociation on the copy puts in a new child
// instead of changing the shared one.
TEST(GFormToTrayDatabase, CopiesShareTheAssociationsButChangeApart) {
    GFormToTrayDatabase database(510);
    database.SetAssociation(1, 2, 11001);
    database.SetAssociation(5, 3, 11002);
    std::unique_ptr<GFormToTrayDatabase> copy(database.duplicate());
    EXPECT_TRUE(copy->IsSameContents(&database));
    // Both databases return the very same association pointer.
    EXPECT_EQ(copy->FindByForm(1), database.FindByForm(1)) << "shared";
    copy->SetAssociation(1, 9, 11003);
    // The original still holds tray 2 after the copy replaced form 1.
    EXPECT_EQ(database.GetTrayForForm(1), 2);
    EXPECT_EQ(copy->GetTrayForForm(1), 9);
    EXPECT_FALSE(copy->IsSameContents(&database));
    std::unique_ptr<MPersistentObject> clone(database.CloneTree());
    EXPECT_TRUE(clone->IsSameContents(&database));
}

// The database stores its flagged part, version 1 and then the composite's own fields, without a
// class tag for the composite.
TEST(GFormToTrayDatabase, StoresTheAssociationCompositesOwnFields) {
    GFormToTrayDatabase database(510);
    database.SetAssociation(1, 2, 11001);
    const std::string fields = fieldsOnFile(database);
    const std::string composite = fieldsOnFile(database.GetAssociations());
    EXPECT_EQ(fields, flaggedPart(database) + le32(1) + composite);
    // 20 flagged bytes plus 4 for the version, plus whatever the composite counts for itself.
    EXPECT_EQ(database.storedByteCount(), 20u + 4u + database.GetAssociations().storedByteCount());
    expectCountsMatchSaves(database);
    std::unique_ptr<GFormToTrayDatabase> restored = roundTrip(database);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsSameContents(&database));
    EXPECT_EQ(associationsOf(*restored), (std::vector<Triple>{{1, 2, 11001}}));
    EXPECT_EQ(restored->GetDefaultSecondValue(), 11913);
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&database)));
        EXPECT_TRUE(database.equals(back.get())) << kind.name;
    }

    // Another version keeps the associations held.
    GFormToTrayDatabase kept;
    kept.SetAssociation(4, 4, 4);
    withFile(flaggedPart(kept) + le32(2) + composite,
             [&](KvBinaryFile& file) { kept.readFieldsFromFile(file); });
    // The composite bytes after version 2 are not applied, so the association set before reading
    // remains.
    EXPECT_EQ(associationsOf(kept), (std::vector<Triple>{{4, 4, 4}}));
}

// A store may list a form twice; setting the form replaces both, so the look-ups see the new
// values, and removing it leaves none behind. Children of other classes are passed over.
TEST(GFormToTrayDatabase, SettingAFormReplacesEveryStoredAssociationOfIt) {
    // Two associations for form 1 with an unrelated child between them, a store that
    // SetAssociation itself would never produce.
    GAttributeComposite stored;
    stored.AddChild(new GFormToTrayAssociation(1, 2, 11001));
    stored.AddChild(new GValueAttribute(1, 1));
    stored.AddChild(new GFormToTrayAssociation(1, 3, 11002));
    GFormToTrayDatabase database;
    withFile(flaggedPart(database) + le32(1) + fieldsOnFile(stored),
             [&](KvBinaryFile& file) { database.readFieldsFromFile(file); });
    // Reading keeps both duplicates in stored order.
    ASSERT_EQ(associationsOf(database), (std::vector<Triple>{{1, 2, 11001}, {1, 3, 11002}}));
    // The look-up answers the first stored association of the form.
    EXPECT_EQ(database.GetTrayForForm(1), 2);

    database.SetAssociation(1, 7, 11003);
    EXPECT_EQ(database.GetTrayForForm(1), 7);
    EXPECT_EQ(associationsOf(database), (std::vector<Triple>{{1, 7, 11003}}));
    // The new association plus the GValueAttribute, which replacing form 1 leaves in place.
    EXPECT_EQ(database.GetAssociations().ChildCount(), 2u) << "the other child stays";
    database.RemoveForm(1);
    EXPECT_FALSE(database.HasForm(1));
}

} // namespace
