/*
 * Tests for a device font list, which holds font descriptions, a revision word and two look-up
 * lists keyed by short and long codes, and for the composite that keeps such lists under one key.
 * Helpers at the top build a list with two fonts and both look-up lists, then read entry names and
 * list keys back out so that each test can compare plain vectors. The list tests cover look-ups,
 * entry access, copying, comparison and the stored form of each version. The composite tests cover
 * adding, replacing, merging and copying lists, and storing them as one composite.
 */
#include "model/GDeviceFontList.h"
#include "kv/KvFactory.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"
#include "persist/GPersistableLong.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentAssociation.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every description built here has the same fields except its name and extra code, so two fonts
// compare equal only when both of those match.
GDeviceFontDescription font(const char* name, WORD extraCode = 0) {
    GFontCodeList codes;
    // The code list starts with this one code; Append reports whether it took the code.
    EXPECT_TRUE(codes.Append(277));
    return GDeviceFontDescription(name, "\x1B(s3T", 277, codes, 400, 0, 0, 1, 1, 0, extraCode, 1);
}

// A look-up list mapping each code to its text.
MAssociationList* textsFor(std::vector<std::pair<ULONG, const char*>> texts) {
    // The caller takes ownership of the new list; in these tests it passes straight to
    // SetShortKeyList or SetLongKeyList.
    auto* list = new MAssociationList;
    for (const auto& [code, text] : texts)
        list->PutAssociation(new MPersistentAssociation(new GPersistableULong(code),
                                                        new GStringAttribute(text, 0), 0));
    return list;
}

// Location 0x1A2 with two fonts, a revision word and both look-up lists.
std::unique_ptr<GDeviceFontList> filledList() {
    // Courier gets extra code 5, which is also the first short key, so both kinds of lookup have
    // data to find.
    auto list = std::make_unique<GDeviceFontList>(0x1A2);
    list->AddEntry(font("Courier", 5));
    list->AddEntry(font("Helvetica"));
    list->SetWord(0x0203);
    list->SetShortKeyList(textsFor({{5, "\x1B(10U"}, {6, "\x1B(8M"}}));
    list->SetLongKeyList(textsFor({{0x12345678, "\x1B(19U"}}));
    return list;
}

// GetEntry answers false past the last index, which ends the loop; an empty list gives an empty
// vector.
std::vector<std::string> entryNames(const GDeviceFontList& list) {
    std::vector<std::string> names;
    GDeviceFontDescription entry;
    for (uint32_t i = 0; list.GetEntry(i, entry); ++i)
        names.push_back(entry.Name().data());
    return names;
}

// The keys of the lists a composite offers to iterators, in order.
std::vector<uint32_t> listKeys(GDeviceFontListComposite& composite) {
    std::vector<uint32_t> keys;
    // The iterator is owned here and deleted when the function returns.
    std::unique_ptr<MChildIterator> lists(composite.NewChildIterator());
    while (lists->Advance())
        keys.push_back(lists->Current()->Key());
    return keys;
}

// An entry as the list stores it: the description's class tag and its fields.
std::string entryBytes(const GDeviceFontDescription& entry) {
    // The class tag comes first, as it does for each entry in a stored list, so these bytes can be
    // spliced into hand-built input.
    return le16(GDeviceFontDescription::kClassId) + fieldsOnFile(entry);
}

// A reference tag with object number 0, which the tests use where a look-up list is absent, as the
// nil object.
const std::string kNil = le16(0xFFFF) + le32(0);

// --- GDeviceFontList ------------------------------------------------------------------------

TEST(GDeviceFontList, LooksTextsUpByShortAndLongKey) {
    GDeviceFontList bare(0x1A0);
    // With no association list set, both look-ups answer null rather than failing.
    EXPECT_EQ(bare.LookupShortKey(5), nullptr) << "no short-key list";
    EXPECT_EQ(bare.LookupLongKey(5), nullptr) << "no long-key list";

    const std::unique_ptr<GDeviceFontList> list = filledList();
    EXPECT_STREQ(list->LookupShortKey(5), "\x1B(10U");
    EXPECT_STREQ(list->LookupShortKey(6), "\x1B(8M");
    EXPECT_EQ(list->LookupShortKey(7), nullptr) << "a code the list lacks";
    EXPECT_STREQ(list->LookupLongKey(0x12345678), "\x1B(19U");
    // Key 5 exists only in the short-key list, so a long-key look-up for it must miss.
    EXPECT_EQ(list->LookupLongKey(5), nullptr) << "the long-key list is another list";

    // A value that is no text answers nothing.
    auto* odd = new MAssociationList;
    odd->PutAssociation(
        new MPersistentAssociation(new GPersistableULong(9), new GValueAttribute(1, 0), 0));
    // The list takes the new association list and drops the one that filledList set.
    list->SetShortKeyList(odd);
    EXPECT_EQ(list->LookupShortKey(9), nullptr);
    // Clearing the short-key list makes even key 5, found earlier, answer null.
    list->SetShortKeyList(nullptr);
    EXPECT_EQ(list->LookupShortKey(5), nullptr);
}

TEST(GDeviceFontList, HandsOutEntriesByIndexAndByPredicate) {
    const std::unique_ptr<GDeviceFontList> list = filledList();
    EXPECT_EQ(list->GetEntryCount(), 2u);
    EXPECT_EQ(entryNames(*list), (std::vector<std::string>{"Courier", "Helvetica"}));

    // Filled with a known name so the test can tell that a failed GetEntry leaves the output
    // alone.
    GDeviceFontDescription out = font("untouched");
    EXPECT_FALSE(list->GetEntry(2, out));
    EXPECT_EQ(out.Name(), "untouched");

    const GDeviceFontDescription* found = nullptr;
    // The predicate returns 1 for a match; FindEntry passes it the opaque pointer it was given.
    auto named = [](const GDeviceFontDescription& entry, void* name) {
        return entry.Name() == static_cast<const char*>(name) ? 1 : 0;
    };
    EXPECT_TRUE(list->FindEntry(named, const_cast<char*>("Helvetica"), &found));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), "Helvetica");
    EXPECT_FALSE(list->FindEntry(named, const_cast<char*>("Times"), &found));
    // A miss also resets the out-pointer to null rather than leaving the previous hit in it.
    EXPECT_EQ(found, nullptr);
}

// Entries are built in blocks of room: none moves while more are added (a restore refers
// to the objects it has read), whether the room was reserved or not, and every entry, copied
// in or handed over, comes back in order with its own fields.
TEST(GDeviceFontList, EntriesKeepTheirPlacesAsTheListGrows) {
    GDeviceFontList list(0x1A6);
    list.AddEntry(font("Font 0", 7));
    const GDeviceFontDescription* first = nullptr;
    auto any = [](const GDeviceFontDescription&, void*) { return 1; };
    // The address of the first entry is kept so the test can check, after 299 more additions, that
    // it has not moved.
    ASSERT_TRUE(list.FindEntry(any, nullptr, &first));

    std::vector<std::string> names{"Font 0"};
    for (int i = 1; i < 300; ++i) {
        // The reservation at 100 asks for room for 50 entries, although 200 more follow; the
        // reservation at 250 asks for none.
        if (i == 100)
            list.ReserveEntries(50); // a reservation falls short of what comes
        if (i == 250)
            list.ReserveEntries(0);
        names.push_back("Font " + std::to_string(i));
        // Each entry's extra code equals its index, so the predicate below finds exactly the entry
        // just added; even indices never reuse code 7 of Font 0.
        GDeviceFontDescription entry = font(names.back().c_str(), WORD(i));
        // Odd indices are copied in and even ones moved in, so both AddEntry overloads are
        // exercised under growth.
        if (i % 2) {
            list.AddEntry(entry);
        } else {
            // The copy is taken before the move, because the moved-from entry can no longer be
            // compared.
            const GDeviceFontDescription before(entry);
            list.AddEntry(std::move(entry));
            const GDeviceFontDescription* added = nullptr;
            auto last = [](const GDeviceFontDescription& e, void* code) {
                return e.ExtraCode() == *static_cast<WORD*>(code) ? 1 : 0;
            };
            WORD code = WORD(i);
            ASSERT_TRUE(list.FindEntry(last, &code, &added));
            EXPECT_TRUE(added->IsSameContents(&before)) << "handed over whole: " << i;
            // A moved entry keeps its serial number, so it is handed over whole and not rebuilt.
            EXPECT_EQ(added->SerialNumber(), before.SerialNumber()) << i;
        }
    }
    const GDeviceFontDescription* again = nullptr;
    ASSERT_TRUE(list.FindEntry(any, nullptr, &again));
    EXPECT_EQ(again, first) << "the first entry has not moved";
    EXPECT_EQ(again->Name(), "Font 0");
    EXPECT_EQ(entryNames(list), names);

    GDeviceFontList copy(list);
    EXPECT_TRUE(copy.IsSameContents(&list));
    // Clearing the original and refilling it must leave the copy's 300 names intact.
    list.Clear();
    list.AddEntry(font("After"));
    EXPECT_EQ(entryNames(list), (std::vector<std::string>{"After"}));
    EXPECT_EQ(entryNames(copy), names) << "the copy owns its entries";
}

TEST(GDeviceFontList, CopiesOwnTheirEntriesAndShareTheAssociations) {
    const std::unique_ptr<GDeviceFontList> list = filledList();
    GDeviceFontList copy(*list);
    EXPECT_TRUE(copy.IsSameContents(list.get()));
    EXPECT_EQ(copy.Key(), 0x1A2u);
    EXPECT_EQ(copy.SerialNumber(), list->SerialNumber());
    EXPECT_EQ(copy.GetWord(), 0x0203u);
    // STREQ compares the texts, so this checks that the copy finds the same text for key 5.
    EXPECT_STREQ(copy.LookupShortKey(5), list->LookupShortKey(5)) << "the association is shared";

    copy.AddEntry(font("Times"));
    // Dropping the copy's short-key list and adding an entry to it leaves the original's entries
    // and look-ups unchanged.
    copy.SetShortKeyList(nullptr);
    EXPECT_EQ(entryNames(*list), (std::vector<std::string>{"Courier", "Helvetica"}));
    EXPECT_STREQ(list->LookupShortKey(5), "\x1B(10U");

    GDeviceFontList assigned(7);
    assigned.AddEntry(font("Gone"));
    // Assignment replaces the entry "Gone" and takes the source's key 0x1A2.
    assigned = *list;
    EXPECT_EQ(entryNames(assigned), (std::vector<std::string>{"Courier", "Helvetica"}));
    EXPECT_EQ(assigned.Key(), 0x1A2u);
    assignToItself(assigned);
    EXPECT_EQ(assigned.GetEntryCount(), 2u) << "self-assignment keeps the entries";

    // Clear empties the entries and also resets the word to 0 and drops both look-up lists.
    assigned.Clear();
    EXPECT_EQ(assigned.GetEntryCount(), 0u);
    EXPECT_EQ(assigned.GetWord(), 0u);
    EXPECT_EQ(assigned.LookupShortKey(5), nullptr);
    EXPECT_EQ(assigned.LookupLongKey(0x12345678), nullptr);
}

TEST(GDeviceFontList, ComparesListsAndEntriesButNotTheWord) {
    const std::unique_ptr<GDeviceFontList> list = filledList();
    std::unique_ptr<GDeviceFontList> other = filledList();
    // A different serial number and, below, a different word still compare equal: neither is part
    // of the contents.
    other->SetSerialNumber(list->SerialNumber() + 1);
    EXPECT_TRUE(other->IsSameContents(list.get()));
    other->SetWord(9);
    EXPECT_TRUE(other->IsSameContents(list.get()));

    other->SetLongKeyList(nullptr);
    EXPECT_FALSE(other->IsSameContents(list.get())) << "one long-key list missing";
    other = filledList();
    // A short-key list that holds only the first of the two pairs is enough to make the lists
    // differ.
    other->SetShortKeyList(textsFor({{5, "\x1B(10U"}}));
    EXPECT_FALSE(other->IsSameContents(list.get()));
    other = filledList();
    other->AddEntry(font("Times"));
    EXPECT_FALSE(other->IsSameContents(list.get()));

    // The same two fonts added in the other order give a different list, so entries are compared
    // by position.
    GDeviceFontList reordered(0x1A2);
    reordered.AddEntry(font("Helvetica"));
    reordered.AddEntry(font("Courier", 5));
    GDeviceFontList ordered(0x1A2);
    ordered.AddEntry(font("Courier", 5));
    ordered.AddEntry(font("Helvetica"));
    EXPECT_FALSE(reordered.IsSameContents(&ordered));
}

TEST(GDeviceFontList, StoresEntriesWordAndListsAsGraphs) {
    GDeviceFontList list(0x1A1);
    const GDeviceFontDescription courier = font("Courier");
    list.AddEntry(courier);
    list.SetWord(0x0102);
    // Version 3 is written, then an entry count of 1, the entry with its class tag, the word, and
    // a nil for each empty look-up list.
    EXPECT_EQ(fieldsOnFile(list), objectPart(list) + le32(3) + le32(1) + entryBytes(courier) +
                                      le32(0x0102) + kNil + kNil);
    // The sum follows the bytes above term by term: 8 for the version and count, 2 for the class
    // tag, 4 for the word and 6 for each nil.
    EXPECT_EQ(list.storedByteCount(), 12u + 8u + 2u + courier.storedByteCount() + 4u + 6u + 6u);
    expectCountsMatchSaves(list);

    const std::unique_ptr<GDeviceFontList> filled = filledList();
    expectCountsMatchSaves(*filled);
    std::unique_ptr<GDeviceFontList> restored = roundTrip(*filled);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsSameContents(filled.get()));
    EXPECT_EQ(restored->GetWord(), 0x0203u);
    EXPECT_STREQ(restored->LookupShortKey(6), "\x1B(8M");
    // Every stream kind must give back an equal list, not just the binary file that roundTrip
    // uses.
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(filled.get())));
        EXPECT_TRUE(filled->equals(back.get())) << kind.name;
    }
}

// A list reads whatever fields its stored version has.
TEST(GDeviceFontList, RestoresTheFieldsOfEachStoredVersion) {
    // Two entries that differ from the Courier and Helvetica of filledList, so the test can see
    // that the read replaced them.
    const std::string entries = le32(2) + entryBytes(font("Courier")) + entryBytes(font("Arial"));
    struct Case {
        uint32_t version;
        std::string fields;
        // The word expected after the read; version 1 stores none, and the list then reads as 0
        // rather than keeping 0x0203.
        DWORD word;
    } cases[] = {
        {1, entries, 0},
        {2, entries + le32(0x77), 0x77},
        {3, entries + le32(0x78) + kNil + kNil, 0x78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Each case starts from a filled list, so that old entries, word and look-up lists left in
        // place would show.
        const std::unique_ptr<GDeviceFontList> target = filledList();
        withFile(objectPart(*target) + le32(c.version) + c.fields,
                 [&](KvBinaryFile& file) { target->readFieldsFromFile(file); });
        EXPECT_EQ(entryNames(*target), (std::vector<std::string>{"Courier", "Arial"}));
        EXPECT_EQ(target->GetWord(), c.word);
        // Version 1 and version 2 store no look-up lists, yet the read still drops the two lists
        // that were set before.
        EXPECT_EQ(target->LookupShortKey(5), nullptr) << "the lists held before are gone";
        EXPECT_EQ(target->LookupLongKey(0x12345678), nullptr);
    }

    const std::unique_ptr<GDeviceFontList> kept = filledList();
    // Version 0 ends the read after the version word, so the entry bytes that follow are ignored
    // and every field stays as it was.
    withFile(objectPart(*kept) + le32(0) + entries,
             [&](KvBinaryFile& file) { kept->readFieldsFromFile(file); });
    EXPECT_TRUE(kept->IsSameContents(filledList().get())) << "version 0 reads nothing more";
    EXPECT_EQ(kept->GetWord(), 0x0203u);
}

TEST(GDeviceFontList, BoundsTheStoredEntryCountByTheInput) {
    GDeviceFontList target(0x1A0);
    // The count claims 0xFFFFFFFF entries but only one follows; the read stops at the one entry
    // present.
    withFile(objectPart(target) + le32(3) + le32(0xFFFFFFFF) + entryBytes(font("Courier")),
             [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(entryNames(target), (std::vector<std::string>{"Courier"}));
}

// Whatever a store holds in a look-up list's place comes back, and goes out again, as it
// was; only an association list answers look-ups.
TEST(GDeviceFontList, KeepsAForeignObjectInAListsPlace) {
    GDeviceFontList list(0x1A0);
    const GStringAttribute foreign("\x1B(10U", 5);
    // Version 3 with no entries and word 0, then a string attribute graph in the short-key list's
    // place and a nil for the long-key list.
    const std::string bytes = objectPart(list) + le32(3) + le32(0) + le32(0) +
                              le16(GStringAttribute::kClassId) + fieldsOnFile(foreign) + kNil;
    withFile(bytes, [&](KvBinaryFile& file) { list.readFieldsFromFile(file); });
    // The string attribute is no association list, so key 5 finds nothing, even though 5 is passed
    // when it is built.
    EXPECT_EQ(list.LookupShortKey(5), nullptr);
    // Saving again writes the string attribute back in the same place, byte for byte.
    EXPECT_EQ(fieldsOnFile(list), bytes);
    expectCountsMatchSaves(list);
}

// --- GDeviceFontListComposite ---------------------------------------------------------------

std::unique_ptr<GDeviceFontListComposite> installedFonts() {
    auto fonts = std::make_unique<GDeviceFontListComposite>();
    // The lists are added in key order 0x1A0, 0x1A2, and the composite owns both.
    fonts->AddFontList(new GDeviceFontList(0x1A0));
    fonts->AddFontList(filledList().release());
    return fonts;
}

TEST(GDeviceFontListComposite, AddsFindsReplacesAndRemovesLists) {
    GDeviceFontListComposite fonts;
    // A new composite always has key 414, which the settings tree uses to find it.
    EXPECT_EQ(fonts.Key(), 414u);
    EXPECT_EQ(fonts.GetCount(), 0u);
    // Class ids 873 and 751 are both accepted by IsClassId, and 752, the id written in the stored
    // form below, is not.
    EXPECT_TRUE(fonts.IsClassId(873));
    EXPECT_TRUE(fonts.IsClassId(751));
    EXPECT_FALSE(fonts.IsClassId(752));

    fonts.AddFontList(new GDeviceFontList(0x1A1));
    // AddFontListFirst puts 0x1A0 before the 0x1A1 already present.
    fonts.AddFontListFirst(new GDeviceFontList(0x1A0));
    // A null list is ignored, so the key vector below has two members.
    fonts.AddFontList(nullptr);
    EXPECT_EQ(listKeys(fonts), (std::vector<uint32_t>{0x1A0, 0x1A1}));
    ASSERT_NE(fonts.FindByKey(0x1A1), nullptr);
    EXPECT_EQ(fonts.FindByKey(0x1A1)->Key(), 0x1A1u);
    EXPECT_EQ(fonts.FindByKey(0x1A5), nullptr);

    const std::unique_ptr<GDeviceFontList> replacement = filledList();
    // ReplaceByKey answers false when no list has the key and adds nothing.
    EXPECT_FALSE(fonts.ReplaceByKey(0x1A5, replacement.get()));
    replacement->SetKey(0x1A1);
    // The replacement's key is changed to match before replacing, so the list found by key 0x1A1
    // afterwards is the new copy.
    EXPECT_TRUE(fonts.ReplaceByKey(0x1A1, replacement.get()));
    GDeviceFontList* replaced = fonts.FindByKey(0x1A1);
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, replacement.get()) << "a copy; the replacement stays the caller's";
    EXPECT_EQ(replaced->GetEntryCount(), 2u);

    // RemoveByKey hands the list back to the caller, who deletes it; removing the same key again
    // answers null.
    std::unique_ptr<MPersistentObject> removed(fonts.RemoveByKey(0x1A0));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->Key(), 0x1A0u);
    EXPECT_EQ(fonts.RemoveByKey(0x1A0), nullptr);
    EXPECT_EQ(fonts.GetCount(), 1u);
    fonts.RemoveAll();
    EXPECT_EQ(fonts.GetCount(), 0u);
}

// A copy is the same object as far as the settings go: key 414 and the serial number stay,
// so a copied settings tree still finds its fonts.
TEST(GDeviceFontListComposite, CopiesKeepKeyAndSerialNumber) {
    const std::unique_ptr<GDeviceFontListComposite> fonts = installedFonts();
    // SetKey(414) sets the key a new composite already has, so the copies must keep the value the
    // settings tree looks for.
    fonts->SetKey(414);
    std::unique_ptr<GDeviceFontListComposite> duplicate(fonts->duplicate());
    std::unique_ptr<GDeviceFontListComposite> deep(fonts->DeepCopy());
    for (const GDeviceFontListComposite* copy : {duplicate.get(), deep.get()}) {
        EXPECT_EQ(copy->Key(), 414u);
        EXPECT_EQ(copy->SerialNumber(), fonts->SerialNumber());
        EXPECT_TRUE(copy->IsSameContents(fonts.get()));
    }
    // duplicate shares the list objects with the source, while DeepCopy makes new ones, as the two
    // checks below show.
    EXPECT_EQ(duplicate->FindByKey(0x1A2), fonts->FindByKey(0x1A2)) << "duplicate shares";
    EXPECT_NE(deep->FindByKey(0x1A2), fonts->FindByKey(0x1A2)) << "DeepCopy copies";

    GDeviceFontListComposite assigned;
    assigned.SetKey(1);
    assigned.AddFontList(new GDeviceFontList(0x1AD));
    // Assignment drops list 0x1AD and takes the source's key, serial number and lists.
    assigned = *fonts;
    EXPECT_EQ(assigned.Key(), 414u);
    EXPECT_EQ(assigned.SerialNumber(), fonts->SerialNumber());
    EXPECT_EQ(listKeys(assigned), (std::vector<uint32_t>{0x1A0, 0x1A2}));

    // A settings tree cloned whole still holds the fonts under 414, in lists of its own.
    MPersistentComposite settings(1);
    // Key 413 sits beside the fonts' 414, so the search below must pick the composite and not its
    // neighbour.
    settings.AddChild(new GValueAttribute(3, 413));
    settings.AddChild(fonts->duplicate());
    // CloneTree copies the whole tree, so the fonts found in the clone must be new objects that
    // still answer the look-up for key 5.
    std::unique_ptr<MPersistentObject> clone(settings.CloneTree());
    auto* cloned = dynamic_cast<GDeviceFontListComposite*>(clone->FindByKey(414));
    ASSERT_NE(cloned, nullptr);
    ASSERT_NE(cloned->FindByKey(0x1A2), nullptr);
    EXPECT_NE(cloned->FindByKey(0x1A2), fonts->FindByKey(0x1A2));
    EXPECT_STREQ(cloned->FindByKey(0x1A2)->LookupShortKey(5), "\x1B(10U");
}

TEST(GDeviceFontListComposite, MergesListsByKeyPuttingNewOnesFirst) {
    const std::unique_ptr<GDeviceFontListComposite> fonts = installedFonts();
    GDeviceFontListComposite incoming;
    auto* updated = new GDeviceFontList(0x1A2);
    updated->AddEntry(font("Univers"));
    incoming.AddFontList(updated);
    incoming.AddFontList(new GDeviceFontList(0x1A6));
    incoming.AddFontList(new GDeviceFontList(0x1A7));

    // Key 0x1A2 is replaced where it stands; 0x1A6 and then 0x1A7 are each put in front, so the
    // later one ends up first.
    fonts->MergeFrom(incoming);
    EXPECT_EQ(listKeys(*fonts), (std::vector<uint32_t>{0x1A7, 0x1A6, 0x1A0, 0x1A2}));
    ASSERT_NE(fonts->FindByKey(0x1A2), nullptr);
    EXPECT_EQ(entryNames(*fonts->FindByKey(0x1A2)), (std::vector<std::string>{"Univers"}));
    // The merged lists are copies: the incoming composite keeps its own objects.
    EXPECT_NE(fonts->FindByKey(0x1A6), incoming.FindByKey(0x1A6)) << "copies are merged";

    // AddCopiesOf appends copies without checking keys, so 0x1A2, 0x1A6 and 0x1A7 now each appear
    // twice.
    fonts->AddCopiesOf(incoming);
    EXPECT_EQ(listKeys(*fonts),
              (std::vector<uint32_t>{0x1A7, 0x1A6, 0x1A0, 0x1A2, 0x1A2, 0x1A6, 0x1A7}));
    // Copying a composite into itself copies only the three lists it had at the start, so it ends
    // with six and does not loop.
    incoming.AddCopiesOf(incoming);
    EXPECT_EQ(listKeys(incoming),
              (std::vector<uint32_t>{0x1A2, 0x1A6, 0x1A7, 0x1A2, 0x1A6, 0x1A7}));
    // Merging a composite into itself replaces each list by key and adds nothing new, so six lists
    // remain.
    incoming.MergeFrom(incoming);
    EXPECT_EQ(incoming.GetCount(), 6u);
}

// Searches through a settings tree look among the lists as among any composite's children.
TEST(GDeviceFontListComposite, TreeSearchesLookAmongItsLists) {
    MPersistentComposite settings(1);
    settings.AddChild(installedFonts().release());
    // Key 0x1A2 is two levels down, under the composite of key 414, so the search must go through
    // the composite's lists.
    MPersistentObject* found = settings.FindByKey(0x1A2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->classId(), GDeviceFontList::kClassId);
    ASSERT_NE(settings.FindByKey(414), nullptr);
    EXPECT_EQ(settings.FindByKey(414)->classId(), GDeviceFontListComposite::kClassId);
}

TEST(GDeviceFontListComposite, StoresItsListsAsOneComposite) {
    const std::unique_ptr<GDeviceFontListComposite> fonts = installedFonts();
    const std::string bytes = fieldsOnFile(*fonts);
    // The first 18 bytes are the object part, version 1 and class id 752; as substr(16) below
    // shows, the object part takes 12 of them.
    EXPECT_EQ(bytes.substr(0, 18), objectPart(*fonts) + le32(1) + le16(752));
    expectCountsMatchSaves(*fonts);
    std::unique_ptr<GDeviceFontListComposite> restored = roundTrip(*fonts);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsSameContents(fonts.get()));
    EXPECT_EQ(listKeys(*restored), (std::vector<uint32_t>{0x1A0, 0x1A2}));
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(fonts.get())));
        EXPECT_TRUE(fonts->equals(back.get())) << kind.name;
    }

    // Another version reads nothing more and keeps the lists.
    GDeviceFontListComposite kept;
    kept.AddFontList(new GDeviceFontList(0x1AD));
    // substr(16) drops the object part and the version, so the bytes that follow are the stored
    // lists under version 2 instead of 1.
    withFile(objectPart(kept) + le32(2) + bytes.substr(16),
             [&](KvBinaryFile& file) { kept.readFieldsFromFile(file); });
    // Under version 2 the composite reads nothing more, so it keeps its list 0x1AD and ignores the
    // stored lists.
    EXPECT_EQ(listKeys(kept), (std::vector<uint32_t>{0x1AD}));

    GDeviceFontListComposite other;
    EXPECT_FALSE(other.IsSameContents(fonts.get()));
    other.AddCopiesOf(*fonts);
    EXPECT_TRUE(other.IsSameContents(fonts.get()));
}

} // namespace
