/*
 * Checks GSettingsTreeCodec against hand-built byte streams and against its own output. Expected
 * bytes are assembled from small helpers that mirror the record layout: a 20-byte lead-in, then
 * records of a tag byte, header words that are 2 bytes wide in mode 0 and 4 in mode 1, fixed 16-
 * and 32-bit fields, and a 16-bit length and a zero end byte for each composite. Reads go through
 * a SampleDriver whose settings tree is the template the codec builds once per codec and matches
 * the stream against, so children the template lacks are dropped and those the stream lacks are
 * copied from it. Round trips of random trees, of the sample settings and from several threads at
 * once, and the template's descendant lookup, close the file.
 */
#include "persist/model/GSettingsTreeCodec.h"

#include "kv/KvBinaryStream.h"
#include "kv/KvStreamFile.h"
#include "kv/kvstore.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GResourceMapping.h"
#include "model/ModelKeys.h"
#include "persist/GDynamicLibrary.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "persist/model/GSettingsTreeReader.h"
#include "persist/model/MPersistentCompositeOnDisk.h"
#include "tests/persist/model/SettingsTreeSamples.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each int is narrowed to char, so the values given are the bytes 0..255, and 255 becomes 0xFF.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out += char(b);
    return out;
}

// Every written stream starts with these 20 bytes, and a null root writes them alone; a read fails
// when they are cut short or their last byte differs.
const std::string kLeadIn(20, 's');

// A header word: 2 bytes in mode 0, 4 in mode 1.
std::string Word(uint32_t value, WORD mode) {
    // Little-endian, low byte first, and cut to the width: Word(0x40000019, 0) gives 19 00 and
    // Word(5, 1) gives 05 00 00 00, so mode 0 keeps only a key's low 16 bits.
    std::string out;
    for (int i = 0; i < (mode == 0 ? 2 : 4); ++i)
        out += char(value >> (8 * i));
    return out;
}

// Fixed widths whatever the mode: element fields, values and composite lengths stay 16 or 32 bits
// wide in mode 1 as well, and only the header words widen.
std::string U16(uint32_t value) { return Word(value, 0); }
std::string U32(uint32_t value) { return Word(value, 1); }
// A narrow string in its stream form: length, byte count, bytes.
std::string Text(const std::string& text) {
    // The size appears twice because a narrow string's length and byte count are equal; "ab" gives
    // 02 00 00 00, 02 00 00 00, 'a', 'b', with no terminator.
    return U32(uint32_t(text.size())) + U32(uint32_t(text.size())) + text;
}

// A composite record around the bytes of its children.
std::string CompositeRecord(int tag, uint32_t key, const std::string& children, WORD mode) {
    // The version word is always 1, and the length is always 16 bits, recorded as the children's
    // byte count plus 4, so an empty composite records 4 in both modes; a zero byte follows the
    // children.
    return char(tag) + Word(1, mode) + Word(key, mode) + U16(uint32_t(children.size()) + 4) +
           children + '\0';
}

// An object graph saved on its own in the file form, magic first.
std::string FileFormOf(const KvCollectable& object) {
    // The inner scope ends the KvStreamFile before the buffer is read, so whatever the file object
    // writes while closing is part of the bytes returned.
    std::stringbuf bytes;
    {
        KvStreamFile file(bytes, "wb");
        KvSaveObjectToFile(file, &object);
    }
    return bytes.str();
}

template <class T, class... Args>
T* Make(uint32_t key, Args&&... args) {
    auto* object = new T(std::forward<Args>(args)...);
    object->SetKey(key);
    return object;
}

// A composite of class T holding the children given.
template <class T = GAttributeComposite>
std::unique_ptr<T> Tree(uint32_t key, std::initializer_list<MPersistentObject*> children) {
    // The callers make the children with new and hand them to AddChild in the order given;
    // ChildKeys later compares that order, and nested trees are passed in with release().
    auto tree = std::make_unique<T>(key);
    for (MPersistentObject* child : children)
        tree->AddChild(child);
    return tree;
}

std::unique_ptr<MPersistentObject> Copy(const MPersistentObject& tree) {
    // A deep copy through CloneTree, so a driver can own its template while the test keeps the
    // original tree to compare against.
    return std::unique_ptr<MPersistentObject>(tree.CloneTree());
}

// GValueAttribute takes the value first and the key second; this helper, like String, takes the
// key first.
MPersistentObject* Value(uint32_t key, SHORT value) { return new GValueAttribute(value, key); }
MPersistentObject* String(uint32_t key, const char* text) {
    return new GStringAttribute(text, key);
}

// The child of composite with that key (direct children only), or null.
MPersistentObject* ChildOf(MPersistentObject& composite, uint32_t key) {
    // Only direct children are searched, and the first child with the whole 32-bit key wins; a
    // nested key needs ChildOf at each level.
    std::unique_ptr<MChildIterator> children(composite.NewChildIterator());
    while (children->Advance()) {
        if (children->Current()->Key() == key)
            return children->Current();
    }
    return nullptr;
}

// The keys of the direct children in iteration order, used to check both which children a read
// kept and the order it put them in.
std::vector<uint32_t> ChildKeys(MPersistentObject& composite) {
    std::vector<uint32_t> keys;
    std::unique_ptr<MChildIterator> children(composite.NewChildIterator());
    while (children->Advance())
        keys.push_back(children->Current()->Key());
    return keys;
}

// A child of the wrong class records a failure and answers -9999, so the comparison that follows
// fails too instead of dereferencing null.
SHORT ValueOf(MPersistentObject* object) {
    auto* value = dynamic_cast<GValueAttribute*>(object);
    EXPECT_NE(value, nullptr);
    return value ? value->GetValue() : SHORT(-9999);
}

std::string TextOf(MPersistentObject* object) {
    auto* text = dynamic_cast<GStringAttribute*>(object);
    EXPECT_NE(text, nullptr);
    return text ? std::string(text->GetValue().data(), text->GetValue().length()) : "<none>";
}

// Writes stream (in the mode given) and reads it back against a driver whose settings tree
// is settings.
std::unique_ptr<MPersistentObject>
ThroughTemplate(MPersistentObject& stream, std::unique_ptr<MPersistentObject> settings, WORD mode) {
    // The write must succeed with result 1 before the read. The same codec does both, and the
    // driver takes ownership of settings as the template that the stream's children are matched
    // against.
    GSettingsTreeCodec codec;
    const WrittenTree written = WriteSettingsTree(codec, &stream, mode);
    EXPECT_EQ(written.result, 1);
    SampleDriver driver(std::move(settings));
    return ReadSettingsTree(codec, written.bytes, driver, mode);
}

// --- Writing --------------------------------------------------------------------------------

TEST(GSettingsTreeCodec, AModeOtherThanZeroOrOneWritesAndReadsNothing) {
    GSettingsTreeCodec codec;
    auto tree = Tree(5, {});
    // Any mode other than 0 or 1 is refused before the lead-in: the result is 0 and not a single
    // byte is written.
    const WrittenTree written = WriteSettingsTree(codec, tree.get(), 2);
    EXPECT_EQ(written.result, 0);
    EXPECT_EQ(written.bytes, "");

    SampleDriver driver(Tree(5, {}));
    // A read in mode 2 fails even on a stream that is well formed in mode 0.
    EXPECT_EQ(ReadSettingsTree(codec, kLeadIn + CompositeRecord(1, 5, "", 0), driver, 2), nullptr);
    EXPECT_EQ(driver.settingsTreeCalls, 0) << "no template is built for a bad mode";
}

TEST(GSettingsTreeCodec, ANullRootIsTheLeadInAlone) {
    GSettingsTreeCodec codec;
    for (WORD mode : std::initializer_list<WORD>{0, 1}) {
        // A null root is no failure: both modes answer 1 and write only the lead-in.
        const WrittenTree written = WriteSettingsTree(codec, nullptr, mode);
        EXPECT_EQ(written.result, 1);
        EXPECT_EQ(written.bytes, std::string(20, '\x73'));
    }
}

TEST(GSettingsTreeCodec, AnEmptyCompositeInBothModes) {
    GSettingsTreeCodec codec;
    auto tree = Tree(5, {});
    // Mode 0 traced: tag 01, version 01 00, key 05 00, length 04 00 (no children plus 4), end byte
    // 00.
    EXPECT_EQ(WriteSettingsTree(codec, tree.get(), 0).bytes,
              kLeadIn + Bytes({0x01, 0x01, 0x00, 0x05, 0x00, 0x04, 0x00, 0x00}));
    // Mode 1 widens the version and the key to four bytes each; the length stays two bytes and
    // still reads 4.
    EXPECT_EQ(WriteSettingsTree(codec, tree.get(), 1).bytes,
              kLeadIn + Bytes({0x01, 0x01, 0, 0, 0, 0x05, 0, 0, 0, 0x04, 0x00, 0x00}));
}

TEST(GSettingsTreeCodec, ValueAttributesInsideAndOutsideTheSmallRange) {
    struct Case {
        SHORT value;
        std::string bytes;
    };
    // A value in 0..20 is packed into the tag as 110 plus the value (20 gives 130, 0 gives 110)
    // and has no value field. Any other value takes tag 3 and a 16-bit two's-complement field, so
    // -1 is FF FF and -32768 is 00 80. Neither form has a version word.
    const Case cases[] = {
        {20, Bytes({130, 253, 0})},
        {0, Bytes({110, 253, 0})},
        {21, Bytes({3, 253, 0, 21, 0})},
        {-1, Bytes({3, 253, 0, 255, 255})},
        {-32768, Bytes({3, 253, 0, 0x00, 0x80})},
    };
    GSettingsTreeCodec codec;
    for (const Case& c : cases) {
        auto tree = Tree(5, {Value(253, c.value)});
        EXPECT_EQ(WriteSettingsTree(codec, tree.get(), 0).bytes,
                  kLeadIn + CompositeRecord(1, 5, c.bytes, 0))
            << c.value;
    }
    // Only the key widens in mode 1.
    auto tree = Tree(5, {Value(253, 21), Value(0x12345678, 7)});
    // Mode 1 traced: 21 lies outside the packed range, so it is tag 3, key FD 00 00 00 and value
    // 15 00; 7 packs into tag 117 (110 + 7), followed by all four bytes of the key, 78 56 34 12.
    EXPECT_EQ(WriteSettingsTree(codec, tree.get(), 1).bytes,
              kLeadIn + CompositeRecord(1, 5,
                                        Bytes({3, 253, 0, 0, 0, 21, 0}) +
                                            Bytes({117, 0x78, 0x56, 0x34, 0x12}),
                                        1));
}

TEST(GSettingsTreeCodec, EveryElementRecordByteForByte) {
    // One association: form 9 to tray 3 with second value 40. The stream writes its fields as
    // form, second value, tray, that is 9, 40, 3.
    auto* trays = new GFormToTrayDatabase(510);
    trays->SetAssociation(9, 3, 40);
    struct Case {
        const char* name;
        MPersistentObject* child;
        std::string (*bytes)(WORD mode);
    };
    // Records with a version word put it right after the tag; strings and values have none. A
    // string's 16-bit count includes the terminator, so "" writes count 1 and a lone zero. The
    // range is built with minimum -5, maximum 100, step 5 and value 50, and it is written maximum
    // first: 64 00, FB FF, 05 00, 32 00.
    const Case cases[] = {
        {"empty string", String(315, ""),
         [](WORD m) {
             return '\x07' + Word(315, m) + Bytes({1, 0, 0});
         }},
        {"string", String(315, "ab"),
         [](WORD m) {
             return '\x07' + Word(315, m) + Bytes({3, 0, 'a', 'b', 0});
         }},
        {"tintara", new GTintaraAttribute(227),
         [](WORD m) {
             // Only the key is given, so the six bytes are what a GTintaraAttribute built from a
             // key alone holds.
             return '\x04' + Word(1, m) + Word(227, m) + Bytes({16, 40, 22, 50, 32, 62});
         }},
        {"range", new GRangeAttribute(-5, 100, 5, 50, 202),
         [](WORD m) {
             return '\x05' + Word(1, m) + Word(202, m) + Bytes({100, 0, 0xFB, 0xFF, 5, 0, 50, 0});
         }},
        {"display string", new GDisplayStringAttribute(300, 5001, "Tray", "RES"),
         [](WORD m) {
             // The default text comes first, then the 16-bit string id, then the module name, each
             // text in the length, count, bytes form.
             return '\x06' + Word(1, m) + Word(300, m) + Text("Tray") + U16(5001) + Text("RES");
         }},
        {"form-to-tray database", trays,
         [](WORD m) {
             // After two 16-bit words, each association is its own tag 10 record with version 1
             // and key 0, and a zero byte closes the database.
             return '\x08' + Word(1, m) + Word(510, m) + U16(0) + U16(11913) + '\x0A' + Word(1, m) +
                    Word(0, m) + U16(9) + U16(40) + U16(3) + '\0';
         }},
        {"custom media size",
         new GCustomMediaSize(256, "Mine", GCustomMediaSize::kThousandthsOfAMillimetre, 210000,
                              297000, 0x40000019),
         [](WORD m) {
             // The custom size's key sits in the header word, so mode 0 writes 19 00 for
             // 0x40000019; the unit kThousandthsOfAMillimetre travels as the 16-bit 3, and width
             // and height take 32 bits each.
             return '\x0B' + Word(1, m) + Word(0x40000019, m) + U16(256) + Text("Mine") + U16(3) +
                    U32(210000) + U32(297000);
         }},
        {"state", Tree<GState>(243, {Value(1, 2)}).release(),
         [](WORD m) { return CompositeRecord(2, 243, '\x70' + Word(1, m), m); }},
        {"enumeration", Tree<GEnumAttribute>(206, {Value(207, 300)}).release(),
         [](WORD m) { return CompositeRecord(9, 206, '\x03' + Word(207, m) + U16(300), m); }},
    };
    // Each case gets a fresh codec, and one tree is written in both modes. In the state case
    // Value(1, 2) packs into tag 112 (0x70); in the enumeration case the option value 300 needs
    // tag 3.
    for (const Case& c : cases) {
        GSettingsTreeCodec codec;
        auto tree = Tree(5, {c.child});
        for (WORD mode : std::initializer_list<WORD>{0, 1}) {
            const WrittenTree written = WriteSettingsTree(codec, tree.get(), mode);
            EXPECT_EQ(written.result, 1) << c.name;
            EXPECT_EQ(written.bytes, kLeadIn + CompositeRecord(1, 5, c.bytes(mode), mode))
                << c.name << " in mode " << mode;
        }
    }
}

TEST(GSettingsTreeCodec, ListsAsTheRootByteForByte) {
    GSettingsTreeCodec codec;
    GResourceMappingList mappings(194);
    // GResourceMapping(5001, 257, 1) travels as tag 18, version 1, key 0, the 16-bit fields 257
    // (01 01) and 1, and the 32-bit string id 5001 last.
    EXPECT_TRUE(mappings.AddMapping(new GResourceMapping(5001, 257, 1)));
    EXPECT_EQ(WriteSettingsTree(codec, &mappings, 0).bytes,
              kLeadIn +
                  CompositeRecord(16, 194, Bytes({18, 1, 0, 0, 0, 1, 1, 1, 0}) + U32(5001), 0));

    MAssociationList associations;
    associations.SetKey(533);
    // The association keys are value attributes. Each value is written with a 16-bit kind: 1 for a
    // value attribute, followed by its 16-bit value; 0 for a string attribute and 2 for a
    // selection string, each followed by its text.
    associations.PutAssociation(new MPersistentAssociation(Value(0, 7), Value(0, 42), 0));
    associations.PutAssociation(
        new MPersistentAssociation(Value(0, 8), new GStringAttribute("A4", 0), 0));
    associations.PutAssociation(
        new MPersistentAssociation(Value(0, 9), new GSelectionString("Letter", 9), 0));
    // In mode 1 each association record (tag 0x11) widens its version and key words to 32 bits,
    // while the key value and the kind stay 16 bits wide.
    EXPECT_EQ(WriteSettingsTree(codec, &associations, 1).bytes,
              kLeadIn +
                  CompositeRecord(15, 533,
                                  '\x11' + U32(1) + U32(0) + U16(7) + U16(1) + U16(42) + '\x11' +
                                      U32(1) + U32(0) + U16(8) + U16(0) + Text("A4") + '\x11' +
                                      U32(1) + U32(0) + U16(9) + U16(2) + Text("Letter"),
                                  1));

    // Font lists: below, in both their forms.
}

// A font list of key 2 and serial number 9, with no entries, the word 77 and no key tables:
// its fields after the class identity, as the file form and the stream form write them.
const std::string kEmptyListFields = U32(1) + U32(2) + U32(9) + U32(3) + U32(0) + U32(77);
// The file form: four fixed leading bytes, the 16-bit class id 856, the fields, and the two empty
// key tables, each as FF FF followed by a 32-bit zero.
const std::string kFileFormList = Bytes({0x88, 0x88, 0, 0}) + U16(856) + kEmptyListFields +
                                  Bytes({0xFF, 0xFF}) + U32(0) + Bytes({0xFF, 0xFF}) + U32(0);
// The stream form of the binary kind: ':', the class id, '{', the same fields, each empty key
// table as '@' followed by a 32-bit zero, then '}'.
const std::string kStreamFormList =
    ":" + U16(856) + "{" + kEmptyListFields + "@" + U32(0) + "@" + U32(0) + "}";

// A font-list record (tag 12) of one element per graph given.
std::string FontListRecord(std::initializer_list<std::string> graphs) {
    // Each element is tag 0x0E with the 16-bit version 3 and the object graph itself, with no
    // length of its own; the record is always mode 0 and always under key 414.
    std::string elements;
    for (const std::string& graph : graphs)
        elements += '\x0E' + U16(3) + graph;
    return kLeadIn + CompositeRecord(12, 414, elements, 0);
}

TEST(GSettingsTreeCodec, AFontListIsWrittenInTheFileFormAndReadInBothForms) {
    GDeviceFontListComposite fonts;
    auto* list = new GDeviceFontList(2);
    list->SetWord(77);
    list->SetSerialNumber(9);
    fonts.AddFontList(list);
    GSettingsTreeCodec codec;
    // The writer puts a list in the file form. The read below must accept both forms, and the
    // serial number 9 must survive each of them.
    EXPECT_EQ(WriteSettingsTree(codec, &fonts, 0).bytes, FontListRecord({kFileFormList}));

    SampleDriver driver(SampleSettings(0));
    for (const std::string& graph : {kFileFormList, kStreamFormList}) {
        SCOPED_TRACE(graph.size());
        auto read = ReadSettingsTree(codec, FontListRecord({graph}), driver, 0);
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->IsSameContents(&fonts));
        EXPECT_EQ(read->FindByKey(2)->SerialNumber(), 9u);
    }

    // One record may hold both forms; each list with entries comes back whole.
    GDeviceFontListComposite two;
    // Two lists with one font entry each: list 1 goes in the file form and list 2 in the stream
    // form, and both must come back from one record.
    for (uint32_t key : {1u, 2u}) {
        auto* withEntry = new GDeviceFontList(key);
        withEntry->AddEntry(GDeviceFontDescription("Courier", "\x1B(s3T", 0, GFontCodeList(), 400,
                                                   0, 0, 0, 1, 12, 0, 1));
        two.AddFontList(withEntry);
    }
    std::ostringstream streamForm;
    {
        KvBinaryOutputStream out(streamForm);
        KvSaveObjectToStream(out, two.FindByKey(2));
    }
    auto read = ReadSettingsTree(
        codec, FontListRecord({FileFormOf(*two.FindByKey(1)), streamForm.str()}), driver, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsSameContents(&two));

    // A magic that is not the file form's ends the list there.
    std::string damaged = kFileFormList;
    // Byte 2 lies inside the four leading bytes of the second element. That element is refused,
    // and the third, though sound, is never reached, so one list is left.
    damaged[2] = 1;
    read =
        ReadSettingsTree(codec, FontListRecord({kFileFormList, damaged, kFileFormList}), driver, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(dynamic_cast<GDeviceFontListComposite&>(*read).GetCount(), 1u);
}

TEST(GSettingsTreeCodec, AClassWithoutARecordFailsAfterClosingEveryOpenComposite) {
    GSettingsTreeCodec codec;
    GConfiguration configuration(198);
    const WrittenTree root = WriteSettingsTree(codec, &configuration, 0);
    // A GConfiguration root has no record: the write fails after the lead-in and writes nothing
    // else.
    EXPECT_EQ(root.result, 0);
    EXPECT_EQ(root.bytes, kLeadIn);

    // An association's key travels as a number: only a value attribute has one.
    MAssociationList list;
    list.PutAssociation(new MPersistentAssociation(String(0, "key"), Value(0, 1), 0));
    // A string key has no number to write, so the association list fails.
    EXPECT_EQ(WriteSettingsTree(codec, &list, 0).result, 0);

    // GValue32Attribute has no record. Value(7, 1) is already written as 111, 7, 0 when the write
    // stops, and Value(9, 2) and Value(10, 3) are skipped. The open state and the root are still
    // closed with their lengths and end bytes, exactly as CompositeRecord builds them.
    auto tree =
        Tree(5, {Tree<GState>(6, {Value(7, 1), new GValue32Attribute(1, 8), Value(9, 2)}).release(),
                 Value(10, 3)});
    const WrittenTree child = WriteSettingsTree(codec, tree.get(), 0);
    EXPECT_EQ(child.result, 0);
    EXPECT_EQ(child.bytes,
              kLeadIn + CompositeRecord(1, 5, CompositeRecord(2, 6, Bytes({111, 7, 0}), 0), 0));
}

TEST(GSettingsTreeCodec, AStreamThatFailsFailsTheWrite) {
    GSettingsTreeCodec codec;
    auto tree = Tree(5, {Value(253, 1), String(315, "Tray 1")});
    // The fourth argument sizes the output buffer. This stream needs 43 bytes: 20 of lead-in, a
    // 7-byte root header, 3 for the packed value, 12 for the string "Tray 1" and 1 end byte. So 30
    // runs out and 64 suffices.
    EXPECT_EQ(WriteSettingsTree(codec, tree.get(), 0, 30).result, 0) << "buffer ran out";
    EXPECT_EQ(WriteSettingsTree(codec, tree.get(), 0, 64).result, 1);

    // A holder that cannot seek back leaves the lengths unpatched.
    class NoSeek : public GOutputStreamHolderBase {
    public:
        explicit NoSeek(std::string& buffer) : inner_(buffer.data(), DWORD(buffer.size()), 1) {}
        KvVirtualOutputStream* Stream() override { return inner_.Stream(); }
        int64_t Position() override { return inner_.Position(); }
        void Seek(int64_t) override { inner_.Stream()->setstate(KvStreamState::kFail); }

    private:
        GOutputStreamHolder inner_;
    };
    std::string buffer(256, '\0');
    NoSeek holder(buffer);
    // Every byte fits in the 256-byte buffer, yet the fail state left by the seek makes WriteTree
    // answer 0.
    EXPECT_EQ(codec.WriteTree(tree.get(), *holder.Stream(), holder, 0), 0);
}

TEST(GSettingsTreeCodec, WhatDoesNotFitTheSixteenBitFieldsFailsTheWrite) {
    GSettingsTreeCodec codec;
    auto longest = Tree(5, {String(315, std::string(65000, 'x').c_str())});
    // A string's count includes its terminator. 65000 characters count 65001 and fit, but 65535
    // would count 65536, one more than 16 bits hold, so that write fails.
    EXPECT_EQ(WriteSettingsTree(codec, longest.get(), 0, 1 << 17).result, 1);
    auto tooLong = Tree(5, {String(315, std::string(65535, 'x').c_str())});
    EXPECT_EQ(WriteSettingsTree(codec, tooLong.get(), 0, 1 << 17).result, 0);

    // Over 64 KiB of children: the composite's length cannot be recorded.
    auto wide = Tree(5, {});
    // The value 1000 lies outside the packed range, so each child takes 5 bytes, and 14000
    // children make 70000 bytes, more than a 16-bit length can record.
    for (uint32_t key = 1; key <= 14000; ++key)
        wide->AddChild(Value(key, 1000));
    EXPECT_EQ(WriteSettingsTree(codec, wide.get(), 0, 1 << 17).result, 0);
}

// --- Reading --------------------------------------------------------------------------------

TEST(GSettingsTreeCodec, ADamagedLeadInOrRootTagReadsNothing) {
    GSettingsTreeCodec codec;
    SampleDriver driver(Tree(5, {}));
    const std::string root = CompositeRecord(1, 5, "", 0);
    std::string leadIn = kLeadIn;
    // Only the last lead-in byte changes, and the root after it is sound, so the lead-in alone
    // decides this failure.
    leadIn[19] = 'S';
    EXPECT_EQ(ReadSettingsTree(codec, leadIn + root, driver, 0), nullptr);
    // 19 bytes, one short of the lead-in, read nothing, and neither does the lead-in with no root
    // record after it.
    EXPECT_EQ(ReadSettingsTree(codec, kLeadIn.substr(0, 19), driver, 0), nullptr);
    EXPECT_EQ(ReadSettingsTree(codec, kLeadIn, driver, 0), nullptr);
    // Element tags such as 3, 7, 14, 17 and 110, and tags with no record at all, are refused where
    // the root must be.
    for (int tag : {0, 3, 7, 14, 17, 110, 255})
        EXPECT_EQ(ReadSettingsTree(codec, kLeadIn + char(tag) + root.substr(1), driver, 0), nullptr)
            << tag;
    // The same bytes with tag 1 read, so each failure above comes from the single byte changed.
    EXPECT_NE(ReadSettingsTree(codec, kLeadIn + root, driver, 0), nullptr);
}

TEST(GSettingsTreeCodec, TheTemplateIsBuiltOnceUntilReleased) {
    GSettingsTreeCodec codec;
    SampleDriver driver(Tree(5, {}));
    const std::string bytes = kLeadIn + CompositeRecord(1, 5, "", 0);
    // The second read, in the other mode, reuses the template that the first read built. Release
    // drops it, so the third read asks the driver again.
    ReadSettingsTree(codec, bytes, driver, 0);
    ReadSettingsTree(codec, bytes, driver, 1);
    EXPECT_EQ(driver.settingsTreeCalls, 1);
    codec.Release();
    ReadSettingsTree(codec, bytes, driver, 0);
    EXPECT_EQ(driver.settingsTreeCalls, 2);
}

TEST(GSettingsTreeCodec, UnknownChildrenAreDroppedAndMissingOnesComeFromTheTemplate) {
    for (WORD mode : std::initializer_list<WORD>{0, 1}) {
        // Key 999 is unknown to the template, and key 255 exists only in the template.
        auto stream = Tree<GState>(243, {Value(999, 7), Value(253, 5), String(254, "kept")});
        auto read = ThroughTemplate(
            *stream, Tree<GState>(243, {Value(253, 1), String(254, "x"), Value(255, 3)}), mode);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->classId(), GState::kClassId);
        // The stream's children come first in the stream's order (253, 254), and the template's
        // own child follows; 999 is gone.
        EXPECT_EQ(ChildKeys(*read), (std::vector<uint32_t>{253, 254, 255})) << mode;
        EXPECT_EQ(ValueOf(ChildOf(*read, 253)), 5);
        EXPECT_EQ(TextOf(ChildOf(*read, 254)), "kept");
        EXPECT_EQ(ValueOf(ChildOf(*read, 255)), 3) << "filled from the template";
    }
}

TEST(GSettingsTreeCodec, AChildOfAnotherClassIsDroppedSilently) {
    auto stream = Tree<GState>(243, {String(253, "text")});
    // A GStringAttribute under key 253, where the template keeps a GValueAttribute, is dropped,
    // and the template's value 1 takes its place.
    auto read = ThroughTemplate(*stream, Tree<GState>(243, {Value(253, 1)}), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ValueOf(ChildOf(*read, 253)), 1);
}

// What a read passes over is said: a settings record copes with it as with a model of
// another version, while what the driver stored for itself in the printer's data is damaged
// by it. A child the template does not know, or one it takes, is no damage.
TEST(GSettingsTreeCodec, TheReadSaysTheDamageItWentPast) {
    // A range record with version 1 and key 202: maximum 10, minimum 0, step 1, value 7, matching
    // the template's range.
    const std::string range = char(5) + U16(1) + U16(202) + U16(10) + U16(0) + U16(1) + U16(7);
    const struct {
        const char* what;
        std::string root; // the stream after the lead-in
        const char* damage;
    } kCases[] = {
        {"sound children", CompositeRecord(2, 243, char(112) + U16(253) + range, 0), ""},
        {"a child the template does not know",
         CompositeRecord(2, 243, char(112) + U16(999) + range, 0), ""},
        {"a string where the model keeps a value",
         CompositeRecord(2, 243, char(7) + U16(253) + U16(2) + "x" + char(0) + range, 0),
         "a GStringAttribute under key 253 in the composite under key 243, where the model keeps "
         "a GValueAttribute"},
        {"a record that cannot be read",
         CompositeRecord(2, 243, char(112) + U16(253) + char(5) + U16(2) + U16(202), 0),
         "a record of tag 5 in the composite under key 243 cannot be read, nor the rest of that "
         "composite"},
        {"an enumeration where the model keeps a state", CompositeRecord(9, 243, "", 0),
         "a GEnumAttribute under key 243, where the model keeps a GState"},
    };
    // Tag 5 of version 2 is not read, and the report also names what was lost with it. The tag 9
    // root that does not match the template's GState is reported, yet the read still gives a tree.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        GSettingsTreeCodec codec;
        SampleDriver driver(
            Tree<GState>(243, {Value(253, 0), new GRangeAttribute(0, 10, 1, 7, 202)}));
        // The damage text starts as "not set", so the cases that expect "" show that a read clears
        // it when nothing was passed over.
        std::string damage = "not set";
        auto read = ReadSettingsTree(codec, kLeadIn + c.root, driver, 0, &damage);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(damage, c.damage);
    }
}

TEST(GSettingsTreeCodec, ATagTwelveChildEndsItsStateAtTheRecordedLength) {
    for (WORD mode : std::initializer_list<WORD>{0, 1}) {
        // 12 has no reader inside a composite; what follows it in the state is skipped, and
        // the parent reads on after the state's end byte.
        const std::string state =
            CompositeRecord(2, 243,
                            char(115) + Word(253, mode) + CompositeRecord(12, 414, "", mode) +
                                char(117) + Word(254, mode),
                            mode);
        const std::string bytes =
            kLeadIn + CompositeRecord(1, 1, state + char(119) + Word(300, mode), mode);
        GSettingsTreeCodec codec;
        SampleDriver driver(
            Tree(1, {Tree<GState>(243, {Value(253, 1), Value(254, 2), Value(255, 3)}).release(),
                     Value(300, 1)}));
        // Traced: 115 is key 253 packed with 5, 117 is 254 with 7, and 119 is 300 with 9. The 7
        // lies after the tag 12 and is skipped, so 254 keeps the template's 2, while 300, read by
        // the parent after the state's end, becomes 9.
        auto read = ReadSettingsTree(codec, bytes, driver, mode);
        ASSERT_NE(read, nullptr);
        MPersistentObject* readState = ChildOf(*read, 243);
        ASSERT_NE(readState, nullptr);
        EXPECT_EQ(ChildKeys(*readState), (std::vector<uint32_t>{253, 254, 255}));
        EXPECT_EQ(ValueOf(ChildOf(*readState, 253)), 5);
        EXPECT_EQ(ValueOf(ChildOf(*readState, 254)), 2) << "after the tag 12: the template's";
        EXPECT_EQ(ValueOf(ChildOf(*read, 300)), 9) << "the parent went on after the state";
    }
}

TEST(GSettingsTreeCodec, TheAddedTemplateNodesAreAcceptedButNeverFilledIn) {
    auto settings = [] {
        return Tree<GState>(243, {Value(253, 1), Tree(378, {}).release(), Tree(276, {}).release()});
    };
    // Missing from the stream: neither a watermark nor a custom size appears.
    auto bare = Tree<GState>(243, {Tree(378, {}).release(), Tree(276, {}).release()});
    auto read = ThroughTemplate(*bare, settings(), 0);
    ASSERT_NE(read, nullptr);
    // Read order: the stream's 378 and 276 first, then the template's 253. Both lists stay empty.
    EXPECT_EQ(ChildKeys(*read), (std::vector<uint32_t>{378, 276, 253}));
    EXPECT_EQ(ChildKeys(*ChildOf(*read, 378)), std::vector<uint32_t>{});
    EXPECT_EQ(ChildKeys(*ChildOf(*read, 276)), std::vector<uint32_t>{});

    // In the stream: both are kept, in mode 0 too, where 0x40000019 travels as 0x0019, and the
    // watermark's missing settings take the defaults of the template's watermark.
    auto full = Tree<GState>(
        243, {Tree(378, {Tree(380, {String(384, "Draft"), Value(390, 30)}).release()}).release(),
              Tree(276, {new GCustomMediaSize(256, "Mine", 0, 850, 1100, 0x40000019)}).release()});
    for (WORD mode : std::initializer_list<WORD>{0, 1}) {
        // Each mode needs a fresh template from settings(), because ThroughTemplate hands it over
        // to the driver.
        read = ThroughTemplate(*full, settings(), mode);
        ASSERT_NE(read, nullptr);
        MPersistentObject* watermark = ChildOf(*ChildOf(*read, 378), 380);
        ASSERT_NE(watermark, nullptr) << mode;
        // The stream's 384 and 390 lead, and the remaining watermark keys follow in the order the
        // template's watermark defaults give them.
        EXPECT_EQ(ChildKeys(*watermark),
                  (std::vector<uint32_t>{384, 390, 385, 386, 387, 388, 389, 392, 393, 394, 396, 397,
                                         403, 398, 399, 400}));
        EXPECT_EQ(TextOf(ChildOf(*watermark, 384)), "Draft");
        EXPECT_EQ(ValueOf(ChildOf(*watermark, 390)), 30);
        EXPECT_EQ(TextOf(ChildOf(*watermark, 386)), "Arial");
        // Looking the size up by its full key in both modes checks that the read restores the high
        // half that mode 0 did not write.
        auto* size = dynamic_cast<GCustomMediaSize*>(ChildOf(*ChildOf(*read, 276), 0x40000019));
        ASSERT_NE(size, nullptr) << "custom size lost in mode " << mode;
        EXPECT_TRUE(size->IsSameContents(ChildOf(*ChildOf(*full, 276), 0x40000019)));
    }
}

TEST(GSettingsTreeCodec, ACopyFromTheTemplateCarriesNoAddedNode) {
    // The stream lacks both lists: they come from the printer's settings as they are there.
    auto settings = [] {
        return Tree<GState>(
            243,
            {Tree(378, {}).release(),
             Tree(276, {new GCustomMediaSize(256, "Mine", 0, 850, 1100, 0x40000019)}).release()});
    };
    auto stream = Tree<GState>(243, {});
    // With both lists absent from the stream, the read is the template copied whole, custom size
    // included.
    auto read = ThroughTemplate(*stream, settings(), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsSameContents(settings().get()));
}

TEST(GSettingsTreeCodec, QuickSetsOfThePoolKeepTheirFullKeyInModeZero) {
    auto quickSet = [](SHORT value, const char* name) {
        // Each quick set is a GState with key 0, values under 253 and 254, and its name under 376.
        // The pool key 0x4000005C travels as 0x005C in a mode 0 stream.
        auto set = Tree<GState>(0, {Value(253, value), Value(254, 0)});
        set->AddChild(String(376, name));
        return set.release();
    };
    auto pool = Tree(0x4000005C, {quickSet(2, "Draft"), quickSet(3, "Photo")});
    for (WORD mode : std::initializer_list<WORD>{0, 1}) {
        GSettingsTreeCodec codec;
        const WrittenTree written = WriteSettingsTree(codec, pool.get(), mode);
        // The configuration gives the reader its quick-set template; the pool's full key and both
        // sets must come back unchanged in both modes.
        SampleDriver driver(SampleSettings(0), SampleConfiguration());
        auto read = ReadSettingsTree(codec, written.bytes, driver, mode);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Key(), 0x4000005Cu);
        EXPECT_TRUE(read->IsSameContents(pool.get())) << "both quick sets, in mode " << mode;
    }
}

TEST(GSettingsTreeCodec, APoolReadsBackWithTheQuickSetsItHeldAndNoOthers) {
    // The printer's default quick set is a plain composite; the user's are settings states.
    auto configuration = [] {
        auto made = std::make_unique<GConfiguration>(keys::kConfiguration);
        // Attribute 375 is a plain composite holding 265 and 254, both with value 0.
        made->AddChild(Tree(375, {Value(265, 0), Value(254, 0)}).release());
        return made;
    };
    auto named = [](MPersistentObject* set, const char* name) {
        set->AddChild(String(376, name));
        return set;
    };
    struct Case {
        const char* what;
        std::function<std::unique_ptr<MPersistentObject>()> pool;
    } cases[] = {
        {"an empty pool", [] { return Tree(0x4000005C, {}); }},
        {"a saved quick set",
         [&] {
             return Tree(0x4000005C,
                         {named(Tree<GState>(0, {Value(265, 90)}).release(), "Turned")});
         }},
        {"a quick set with a form name and a string id",
         [&] {
             auto* set = Tree<GState>(0, {Value(265, 90), Value(432, 11052)}).release();
             set->AddChild(String(0x40000018, "My form"));
             return Tree(0x4000005C, {named(set, "Formed")});
         }},
        {"saved and default quick sets",
         [&] {
             return Tree(0x4000005C,
                         {named(Tree<GState>(0, {Value(265, 90), Value(254, 1)}).release(), "A"),
                          named(Tree(0, {Value(265, 0), Value(254, 0)}).release(), " Default"),
                          named(Tree<GState>(0, {Value(265, 2)}).release(), "B")});
         }},
    };
    for (WORD mode : std::initializer_list<WORD>{0, 1})
        for (const Case& c : cases) {
            auto pool = c.pool();
            GSettingsTreeCodec codec;
            // Each case and mode gets a fresh pool, codec and driver, so no template is shared
            // between them.
            SampleDriver driver(SampleSettings(0), configuration());
            auto read = ReadSettingsTree(codec, WriteSettingsTree(codec, pool.get(), mode).bytes,
                                         driver, mode);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->Key(), 0x4000005Cu);
            ASSERT_EQ(read->ChildCount(), pool->ChildCount()) << c.what << ", mode " << mode;
            std::unique_ptr<MChildIterator> wrote(pool->NewChildIterator());
            std::unique_ptr<MChildIterator> got(read->NewChildIterator());
            while (wrote->Advance() && got->Advance()) {
                // Position by position, a settings state must stay a state and the plain default
                // must stay plain.
                EXPECT_EQ(got->Current()->ClassIdOf(), wrote->Current()->ClassIdOf()) << c.what;
                // What the stream lacks of a quick set comes from the printer's default one.
                for (uint32_t key : {265u, 254u, 376u})
                    EXPECT_NE(got->Current()->FindByKey(key), nullptr) << c.what << " " << key;
                // What only some quick sets hold is kept where it was, never made up.
                for (uint32_t key : {432u, 0x40000018u}) {
                    MPersistentObject* had = wrote->Current()->FindByKey(key);
                    MPersistentObject* has = got->Current()->FindByKey(key);
                    ASSERT_EQ(has != nullptr, had != nullptr) << c.what << " " << key;
                    if (had) {
                        EXPECT_TRUE(has->IsSameContents(had)) << c.what << " " << key;
                    }
                }
                // Every written set holds 265, so turned is never null. Its value (90, 0 or 2)
                // must come back as written, not as the default's.
                auto* turned = MClassCast<GValueAttribute>(wrote->Current()->FindByKey(265));
                auto* back = MClassCast<GValueAttribute>(got->Current()->FindByKey(265));
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(back->GetValue(), turned->GetValue()) << c.what << ", mode " << mode;
            }
        }
}

TEST(GSettingsTreeCodec, MissingTemplateNodesAreSkipped) {
    // No configuration (so no quick-set template), no list 378 and none 276.
    auto stream = Tree<GState>(243, {Value(253, 5)});
    // There is no configuration, and the template has no list 378 or 276; the reader passes over
    // those steps, and the tree equals the stream.
    SampleDriver driver(Tree<GState>(243, {Value(253, 1)}));
    GSettingsTreeCodec codec;
    auto read = ReadSettingsTree(codec, WriteSettingsTree(codec, stream.get(), 0).bytes, driver, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsSameContents(stream.get()));

    // A configuration without attribute 375: the pool stays empty.
    auto pool = Tree(0x4000005C, {Tree<GState>(0, {Value(253, 1)}).release()});
    // A configuration without 375 gives no quick-set template, so the written quick set is not
    // kept.
    SampleDriver bare(SampleSettings(0), std::make_unique<GConfiguration>(198));
    GSettingsTreeCodec other;
    read = ReadSettingsTree(other, WriteSettingsTree(other, pool.get(), 0).bytes, bare, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ChildCount(), 0u);
}

TEST(GSettingsTreeCodec, KeysTheReaderTreatsInItsOwnWay) {
    for (WORD mode : std::initializer_list<WORD>{0, 1}) {
        // 63 keeps nothing of the stream, 701 keeps any text, 0x0A5B1718 is kept anywhere.
        auto stream = Tree<GState>(
            243, {Tree(63, {String(64, "Other"), String(65, "Extra")}).release(),
                  Tree(701, {String(5, "option"), Value(6, 1)}).release(), Value(0x0A5B1718, 4)});
        // The template's 63 holds only 64 with "Builtin", its 701 is empty, and it has no
        // 0x0A5B1718 at all.
        auto read = ThroughTemplate(*stream,
                                    Tree<GState>(243, {Tree(63, {String(64, "Builtin")}).release(),
                                                       Tree(701, {}).release()}),
                                    mode);
        ASSERT_NE(read, nullptr);
        MPersistentObject* plugIns = ChildOf(*read, 63);
        ASSERT_NE(plugIns, nullptr);
        // 63 keeps the template's children and drops the stream's 64 and 65.
        EXPECT_EQ(ChildKeys(*plugIns), std::vector<uint32_t>{64});
        EXPECT_EQ(TextOf(ChildOf(*plugIns, 64)), "Builtin");
        // 701 keeps the stream's string under 5, though the template has no such child, and drops
        // the value under 6.
        EXPECT_EQ(ChildKeys(*ChildOf(*read, 701)), std::vector<uint32_t>{5});
        EXPECT_EQ(ValueOf(ChildOf(*read, 0x0A5B1718)), 4) << mode;
    }
}

TEST(GSettingsTreeCodec, UnderComposite360ModeZeroTakesTheStoredStatesFromTheTemplate) {
    auto settings = [] {
        return Tree<GState>(243,
                            {Tree(360, {Tree<GState>(365, {Value(253, 1)}).release(),
                                        Tree(283, {Value(0x40000000, 0)}).release(), Value(361, 1)})
                                 .release()});
    };
    auto stream = Tree<GState>(
        243, {Tree(360, {Tree<GState>(365, {Value(253, 9)}).release(), Value(361, 5)}).release()});

    // Mode 0 traced: the stream's state 365 (value 9) is dropped and the template's (value 1) is
    // appended after 361, followed by 283 from the template.
    auto read = ThroughTemplate(*stream, settings(), 0);
    ASSERT_NE(read, nullptr);
    MPersistentObject* entry = ChildOf(*read, 360);
    EXPECT_EQ(ChildKeys(*entry), (std::vector<uint32_t>{361, 365, 283}));
    EXPECT_EQ(ValueOf(ChildOf(*entry, 361)), 5);
    EXPECT_EQ(ValueOf(ChildOf(*ChildOf(*entry, 365), 253)), 1);

    // Mode 1 keeps the stream's 365, with its 9, in its own place; only 283 comes from the
    // template.
    read = ThroughTemplate(*stream, settings(), 1);
    entry = ChildOf(*read, 360);
    EXPECT_EQ(ChildKeys(*entry), (std::vector<uint32_t>{365, 361, 283}));
    EXPECT_EQ(ValueOf(ChildOf(*ChildOf(*entry, 365), 253)), 9);
}

// An enumeration of a class of its own, which answers the enumerations' ClassIdOf.
class TestPool : public GEnumAttribute {
public:
    using GEnumAttribute::GEnumAttribute;
    // Both overrides return TestPool, so a clone of the template keeps the class id 0x7E40.
    TestPool* createSameKind() const override { return new TestPool; }
    TestPool* duplicate() const override { return new TestPool(*this); }
    KvClassId classId() const override { return 0x7E40; }
};

TEST(GSettingsTreeCodec, WhatWasWrittenAsAnEnumerationIsAcceptedAsOne) {
    auto stream =
        Tree<GState>(243, {Tree<TestPool>(189, {Value(190, 5), Value(191, 6)}).release()});
    auto read = ThroughTemplate(
        *stream, Tree<GState>(243, {Tree<TestPool>(189, {Value(190, 1), Value(191, 1)}).release()}),
        0);
    ASSERT_NE(read, nullptr);
    MPersistentObject* pool = ChildOf(*read, 189);
    ASSERT_NE(pool, nullptr);
    // The read builds a plain GEnumAttribute, not a TestPool, yet it keeps the stream's options 5
    // and 6 under 190 and 191.
    EXPECT_EQ(pool->classId(), GEnumAttribute::kClassId);
    EXPECT_EQ(ChildKeys(*pool), (std::vector<uint32_t>{190, 191})) << "the stream's options";
    EXPECT_EQ(ValueOf(ChildOf(*pool, 190)), 5);
}

TEST(GSettingsTreeCodec, ElementReadersBuildTheirObjectsAsTheRecordsSay) {
    const auto header = [](int tag, uint32_t version, uint32_t key) {
        // A mode 0 header: tag byte, 16-bit version, 16-bit key.
        return char(tag) + U16(version) + U16(key);
    };
    // A range clamps; a string of count 0 is empty and reads no terminator; a form-to-tray
    // association of another version is passed over.
    const std::string children = header(5, 1, 202) + U16(10) + U16(0) + U16(1) + U16(50) + '\x07' +
                                 U16(315) + U16(0) + header(8, 1, 510) + U16(0) + U16(11913) +
                                 header(10, 2, 0) + U16(1) + U16(2) + U16(3) + header(10, 1, 0) +
                                 U16(9) + U16(40) + U16(4) + '\0' + char(112) + U16(253);
    GSettingsTreeCodec codec;
    SampleDriver driver(Tree<GState>(243, {new GRangeAttribute(0, 10, 1, 0, 202), String(315, "x"),
                                           new GFormToTrayDatabase(510), Value(253, 0)}));
    // Traced: the range records maximum 10, minimum 0, step 1 and value 50, and it reads back
    // clamped to 10. The string has count 0 and no bytes. The database's version 2 association
    // (form 1) is skipped, and the version 1 one maps form 9 to second value 40 and tray 4.
    // Finally 112 packs value 2 under 253.
    auto read = ReadSettingsTree(codec, kLeadIn + CompositeRecord(2, 243, children, 0), driver, 0);
    ASSERT_NE(read, nullptr);
    auto* range = dynamic_cast<GRangeAttribute*>(ChildOf(*read, 202));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetValue(), 10);
    EXPECT_EQ(TextOf(ChildOf(*read, 315)), "");
    auto* trays = dynamic_cast<GFormToTrayDatabase*>(ChildOf(*read, 510));
    ASSERT_NE(trays, nullptr);
    EXPECT_FALSE(trays->HasForm(1));
    EXPECT_EQ(trays->GetTrayForForm(9), 4);
    EXPECT_EQ(trays->GetSecondValueForForm(9), 40);
    EXPECT_EQ(ValueOf(ChildOf(*read, 253)), 2);
}

TEST(GSettingsTreeCodec, AnUnknownVersionEndsItsComposite) {
    const std::string children =
        char(112) + U16(253) + char(5) + U16(2) + U16(202) + U16(10) + char(113) + U16(254);
    GSettingsTreeCodec codec;
    SampleDriver driver(
        Tree<GState>(243, {Value(253, 0), new GRangeAttribute(0, 10, 1, 7, 202), Value(254, 0)}));
    // Traced: 112 sets 253 to 2. The range of version 2 stops the state there, so neither its
    // value 10 nor the 113 for 254 is read.
    auto read = ReadSettingsTree(codec, kLeadIn + CompositeRecord(2, 243, children, 0), driver, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ValueOf(ChildOf(*read, 253)), 2);
    // The range keeps the template's 7, and 254 keeps the template's 0.
    EXPECT_EQ(dynamic_cast<GRangeAttribute*>(ChildOf(*read, 202))->GetValue(), 7);
    EXPECT_EQ(ValueOf(ChildOf(*read, 254)), 0);
}

TEST(GSettingsTreeCodec, ASkipNeverGoesBackNorPastTheInput) {
    SampleDriver driver(Tree<GState>(243, {Value(253, 1)}));
    // Tag 50 has no reader; the recorded lengths 0 and 3 point behind the reader, 60000 past
    // the input.
    for (uint32_t length : {0u, 3u, 60000u}) {
        // The 20-byte lead-in and the 7-byte mode 0 header put tag 50 at offset 27. After a length
        // of 0 or 3 the reader stays just past that byte, at 28; after 60000 it stops at the end
        // of the input. Either way the 115 record is never read.
        const std::string bytes =
            kLeadIn + char(2) + U16(1) + U16(243) + U16(length) + char(50) + char(115) + U16(253);
        // The holder lives in the test so that its position can be checked after ReadTree.
        GInputStreamHolder holder(bytes.data(), DWORD(bytes.size()), 1);
        GSettingsTreeCodec codec;
        std::unique_ptr<MPersistentObject> read(
            codec.ReadTree(*holder.Stream(), holder, driver, 0));
        ASSERT_NE(read, nullptr) << length;
        EXPECT_EQ(ValueOf(ChildOf(*read, 253)), 1);
        const int64_t stoppedAt = length == 60000 ? int64_t(bytes.size()) : 28;
        EXPECT_EQ(holder.Position(), stoppedAt) << length;
    }
}

TEST(GSettingsTreeCodec, EveryTruncationEndsInTheTemplatesDefaults) {
    // The template equals the tree, so whatever the input lacks comes back from the template:
    // every cut that leaves the root's header gives the whole tree again. (Watermarks and
    // custom sizes are not filled in, so the tree has none.)
    auto settings = SampleSettings(2);
    settings->FindByKey(378)->RemoveAllChildren();
    settings->FindByKey(276)->RemoveAllChildren();
    for (WORD mode : std::initializer_list<WORD>{0, 1}) {
        GSettingsTreeCodec codec;
        const std::string bytes = WriteSettingsTree(codec, settings.get(), mode).bytes;
        SampleDriver driver(Copy(*settings), SampleConfiguration());
        // Lead-in 20, tag 1, two header words and a 2-byte length: 27 bytes in mode 0 and 31 in
        // mode 1. Any shorter cut reads nothing.
        const size_t header = kLeadIn.size() + 1 + 2 * (mode == 0 ? 2 : 4) + 2;
        // Every cut from 0 to the full length is read, cuts in the middle of a record included.
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            auto read = ReadSettingsTree(codec, bytes.substr(0, cut), driver, mode);
            if (cut < header) {
                EXPECT_EQ(read, nullptr) << cut;
                continue;
            }
            ASSERT_NE(read, nullptr) << cut;
            EXPECT_TRUE(read->IsSameContents(settings.get()))
                << "cut at " << cut << ", mode " << mode;
        }
    }
}

// --- Lists at the root ----------------------------------------------------------------------

TEST(GSettingsTreeCodec, AssociationListsComeBackWithEveryValueKind) {
    MAssociationList list;
    list.SetKey(533);
    list.PutAssociation(new MPersistentAssociation(Value(0, 1), new GStringAttribute("A4", 0), 0));
    list.PutAssociation(new MPersistentAssociation(Value(0, 2), Value(0, -3), 0));
    list.PutAssociation(
        new MPersistentAssociation(Value(0, 3), new GSelectionString("Letter", 3), 0));
    // Any other value goes as an object graph, and the associations after it are read too.
    list.PutAssociation(
        new MPersistentAssociation(Value(0, 4), new GRangeAttribute(0, 9, 1, 4, 0), 0));
    // The null value after the range, and the 60 after that, show that reading goes on past an
    // object graph.
    list.PutAssociation(new MPersistentAssociation(Value(0, 5), nullptr, 0));
    list.PutAssociation(new MPersistentAssociation(Value(0, 6), Value(0, 60), 0));
    SampleDriver driver(SampleSettings(0));
    for (WORD mode : std::initializer_list<WORD>{0, 1}) {
        GSettingsTreeCodec codec;
        auto read =
            ReadSettingsTree(codec, WriteSettingsTree(codec, &list, mode).bytes, driver, mode);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->classId(), MAssociationList::kClassId);
        EXPECT_TRUE(read->IsSameContents(&list)) << mode;
    }

    // A kind without a form ends the list; what came before stays.
    const std::string bytes =
        kLeadIn + CompositeRecord(15, 533,
                                  '\x11' + U16(1) + U16(0) + U16(1) + U16(1) + U16(10) + '\x11' +
                                      U16(1) + U16(0) + U16(2) + U16(5) + '\x11' + U16(1) + U16(0) +
                                      U16(3) + U16(1) + U16(30),
                                  0);
    // Traced: the first association has kind 1 and value 10. The second has kind 5, which has no
    // form, so the list ends there and the third (kind 1, value 30) is not read, leaving one
    // child.
    GSettingsTreeCodec codec;
    auto read = ReadSettingsTree(codec, bytes, driver, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ChildCount(), 1u);
}

TEST(GSettingsTreeCodec, AnAssociationOfAKeyReadAgainReplacesTheEarlierAtTheEnd) {
    const auto pair = [](int keyValue, int number) {
        // An association in mode 0: tag 0x11, version 1, key 0, the key value, kind 1 for a value
        // attribute, and the number.
        return '\x11' + U16(1) + U16(0) + U16(keyValue) + U16(1) + U16(number);
    };
    const std::string bytes = kLeadIn + CompositeRecord(15, 533,
                                                        pair(1, 10) + pair(2, 20) + pair(1, 11) +
                                                            pair(3, 30) + pair(2, 21) + pair(1, 12),
                                                        0);
    // What putting the same pairs one by one gives.
    MAssociationList expected;
    expected.SetKey(533);
    for (const auto& [keyValue, number] : std::initializer_list<std::pair<int, int>>{
             {1, 10}, {2, 20}, {1, 11}, {3, 30}, {2, 21}, {1, 12}})
        expected.PutAssociation(
            new MPersistentAssociation(Value(0, SHORT(keyValue)), Value(0, SHORT(number)), 0));
    // Key value 1 comes three times and 2 twice. Each later pair replaces the earlier one and goes
    // to the end, leaving 3:30, 2:21, 1:12, three children.
    ASSERT_EQ(expected.ChildCount(), 3u);
    GSettingsTreeCodec codec;
    SampleDriver driver(SampleSettings(0));
    auto read = ReadSettingsTree(codec, bytes, driver, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsSameContents(&expected));
    auto* list = dynamic_cast<MAssociationList*>(read.get());
    ASSERT_NE(list, nullptr);
    // A fresh key object with value 3, not the one stored, finds the pair whose value is 30.
    const GValueAttribute key(3, 0);
    const auto* value = dynamic_cast<const GValueAttribute*>(list->ValueOfKey(&key));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetValue(), 30);
}

TEST(GSettingsTreeCodec, ResourceMappingListsRefuseDuplicatesAndPassOverOtherVersions) {
    const auto mapping = [](uint32_t version, int external, int internal, uint32_t stringId) {
        // Fields in the order the writer puts them: version, key 0, the two 16-bit fields, then
        // the 32-bit string id.
        return '\x12' + U16(version) + U16(0) + U16(external) + U16(internal) + U32(stringId);
    };
    // 5002 has version 2 and is passed over. 5003 repeats 5001's second field (1) and is refused.
    // 5004 repeats only the first field (257) and is kept, so two mappings remain.
    const std::string bytes =
        kLeadIn + CompositeRecord(16, 194,
                                  mapping(1, 257, 1, 5001) + mapping(2, 258, 2, 5002) +
                                      mapping(1, 259, 1, 5003) + mapping(1, 257, 3, 5004),
                                  0);
    GSettingsTreeCodec codec;
    SampleDriver driver(SampleSettings(0));
    auto read = ReadSettingsTree(codec, bytes, driver, 0);
    auto* list = dynamic_cast<GResourceMappingList*>(read.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Key(), 194u);
    EXPECT_EQ(list->ChildCount(), 2u);
    EXPECT_NE(list->FindByStringId(5001), nullptr);
    EXPECT_NE(list->FindByStringId(5004), nullptr);

    GResourceMappingList written(194);
    EXPECT_TRUE(written.AddMapping(new GResourceMapping(5001, 257, 1)));
    // A string id wider than 16 bits comes back whole, because the id is always written in 32
    // bits.
    EXPECT_TRUE(written.AddMapping(new GResourceMapping(0x0FFFFFFF, 300, 2)));
    read = ReadSettingsTree(codec, WriteSettingsTree(codec, &written, 1).bytes, driver, 1);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsSameContents(&written));
}

TEST(GSettingsTreeCodec, FontListCompositesComeBackUnderTheirOwnKey) {
    GDeviceFontListComposite fonts;
    for (uint32_t key : {1u, 2u}) {
        auto* list = new GDeviceFontList(key);
        list->AddEntry(GDeviceFontDescription("Courier", "\x1B(s3T", 0, GFontCodeList(), 400, 0, 0,
                                              0, 1, 12, 0, 1));
        // Different words (10 and 20) let the comparison tell the two lists apart.
        list->SetWord(key * 10);
        fonts.AddFontList(list);
    }
    SampleDriver driver(SampleSettings(0));
    GSettingsTreeCodec codec;
    const std::string bytes = WriteSettingsTree(codec, &fonts, 0).bytes;
    auto read = ReadSettingsTree(codec, bytes, driver, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsSameContents(&fonts));

    // A font list of another version ends the list, keeping the lists before it.
    const size_t secondVersion =
        kLeadIn.size() + 7 + 3 + FileFormOf(*fonts.FindByKey(1)).size() + 1;
    // The offset is built as lead-in 20, root header and length 7, the first element's tag and
    // version 3, its file-form graph, and the second element's tag byte; the assertion checks that
    // this tag sits just before it.
    ASSERT_EQ(bytes[secondVersion - 1], '\x0E');
    std::string other = bytes;
    // Version 2 in the second element ends the list, and the first list is kept.
    other[secondVersion] = 2;
    read = ReadSettingsTree(codec, other, driver, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ChildCount(), 1u);

    // A list record of another version reads nothing.
    other = bytes;
    // Offset 21 is the low byte of the root record's version, just after its tag at 20.
    other[21] = 2;
    EXPECT_EQ(ReadSettingsTree(codec, other, driver, 0), nullptr);
}

// --- Round trips ----------------------------------------------------------------------------

// Random trees of the classes a settings tree carries. Keys are unique in their low 16 bits,
// which is all a mode-0 stream keeps of them, and stay clear of the keys with rules of their
// own.
class RandomTrees {
public:
    // A std::mt19937 with a fixed seed, so each seed always gives the same tree and a failing seed
    // can be run again.
    explicit RandomTrees(uint32_t seed) : random_(seed) {}

    std::unique_ptr<MPersistentObject> Tree() {
        // Each call draws from the same generator; keys stay unique across calls because used_
        // remembers them.
        return std::unique_ptr<MPersistentObject>(Composite(0));
    }

private:
    uint32_t Key() {
        uint32_t low = 0;
        // Low halves are drawn from 1000..59999 and drawn again while equal to 0x1718 (the low
        // half of 0x0A5B1718, which the reader keeps anywhere) or already used. One key in four
        // also gets random high bits, which only mode 1 writes.
        do
            low = Below(59000) + 1000;
        while (low == 0x1718 || !used_.insert(low).second);
        return (Below(4) == 0 ? random_() & 0xFFFF0000u : 0) | low;
    }
    // A number from 0 to n - 1, taken from the shared generator.
    uint32_t Below(uint32_t n) { return uint32_t(random_() % n); }
    std::string RandomText() {
        // Up to 11 bytes, each any value 0..255, zero bytes included.
        std::string text(Below(12), '\0');
        for (char& c : text)
            c = char(Below(256));
        return text;
    }

    MPersistentObject* Composite(int depth) {
        MPersistentObject* composite = nullptr;
        // The three kinds have equal odds. An enumeration returns at once, so it never receives
        // the nested composites below.
        switch (Below(3)) {
        case 0:
            composite = new GAttributeComposite(Key());
            break;
        case 1:
            composite = new GState(Key());
            break;
        default: {
            // The options of an enumeration are all of one class.
            auto* enumeration = new GEnumAttribute(Key());
            // One leaf kind serves all of an enumeration's up to three options.
            const uint32_t kind = Below(7);
            for (uint32_t i = Below(4); i > 0; --i)
                enumeration->AddChild(Leaf(kind));
            return enumeration;
        }
        }
        for (uint32_t i = Below(6); i > 0; --i)
            composite->AddChild(depth < 3 && Below(4) == 0 ? Composite(depth + 1) : Leaf(Below(7)));
        return composite;
    }

    MPersistentObject* Leaf(uint32_t kind) {
        const uint32_t key = Key();
        switch (kind) {
        case 0:
            // Half the values fall in 0..20 and take the packed form; the other half are any
            // 16-bit number and take tag 3.
            return new GValueAttribute(SHORT(Below(2) ? Below(21) : random_()), key);
        case 1:
            return new GTintaraAttribute(key, BYTE(random_()), BYTE(random_()), BYTE(random_()),
                                         BYTE(random_()), BYTE(random_()), BYTE(random_()));
        case 2: {
            // The minimum is in -100..99; the maximum and the value each lie up to 199 above it,
            // and the step is 1..10.
            const SHORT minimum = SHORT(Below(200)) - 100;
            const SHORT maximum = SHORT(minimum + SHORT(Below(200)));
            return new GRangeAttribute(minimum, maximum, WORD(Below(10) + 1),
                                       SHORT(minimum + SHORT(Below(200))), key);
        }
        case 3: {
            // Made with null texts, then given a random default text and module name through a
            // GDisplayString copy that is set back on the attribute.
            auto* attribute = new GDisplayStringAttribute(key, WORD(random_()), nullptr, nullptr);
            GDisplayString text(attribute->GetDisplayString());
            const std::string defaultText = RandomText();
            const std::string module = RandomText();
            text.SetDefaultText(KvCString(defaultText.data(), uint32_t(defaultText.size())));
            text.SetModuleName(KvCString(module.data(), uint32_t(module.size())));
            attribute->SetDisplayString(text);
            return attribute;
        }
        case 4: {
            const std::string text = RandomText();
            return new GStringAttribute(KvCString(text.data(), uint32_t(text.size())), key);
        }
        case 5: {
            auto* database = new GFormToTrayDatabase(key);
            for (uint32_t i = Below(4); i > 0; --i)
                database->SetAssociation(WORD(random_()), WORD(random_()), WORD(random_()));
            return database;
        }
        default: {
            const std::string name = RandomText();
            // The unit is drawn from 0..3; width and height take full 32-bit values.
            return new GCustomMediaSize(
                WORD(random_()), KvCString(name.data(), uint32_t(name.size())), LONG(Below(4)),
                uint32_t(random_()), uint32_t(random_()), key);
        }
        }
    }

    std::mt19937 random_;
    std::set<uint32_t> used_;
};

TEST(GSettingsTreeCodec, RandomTreesComeBackWholeAgainstATemplateEqualToThem) {
    // 300 seeds in both modes. What is read must equal the tree, and writing it again must give
    // the very same bytes.
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        const std::unique_ptr<MPersistentObject> tree = RandomTrees(seed).Tree();
        for (WORD mode : std::initializer_list<WORD>{0, 1}) {
            GSettingsTreeCodec codec;
            const WrittenTree written = WriteSettingsTree(codec, tree.get(), mode);
            ASSERT_EQ(written.result, 1) << seed;
            // The driver owns a clone, so the tree stays whole for the comparisons.
            SampleDriver driver(Copy(*tree));
            auto read = ReadSettingsTree(codec, written.bytes, driver, mode);
            ASSERT_NE(read, nullptr) << seed;
            EXPECT_TRUE(read->IsSameContents(tree.get())) << "seed " << seed << ", mode " << mode;
            EXPECT_EQ(WriteSettingsTree(codec, read.get(), mode).bytes, written.bytes)
                << "seed " << seed << ", mode " << mode;
        }
    }
}

TEST(GSettingsTreeCodec, TheSampleSettingsComeBackWhole) {
    auto settings = SampleSettings(4);
    for (WORD mode : std::initializer_list<WORD>{0, 1}) {
        GSettingsTreeCodec codec;
        SampleDriver driver(Copy(*settings), SampleConfiguration());
        auto read = ReadSettingsTree(codec, WriteSettingsTree(codec, settings.get(), mode).bytes,
                                     driver, mode);
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->IsSameContents(settings.get())) << mode;
    }
}

// Each reader has its codec; what they share is the class library underneath: the empty
// text that every empty string read refers to, the factory, the string bodies.
TEST(GSettingsTreeCodec, SeveralThreadsReadTreesAtOnce) {
    auto settings = SampleSettings(4);
    // An empty string attribute here, and empty strings in the list, make every thread read empty
    // texts at the same time.
    settings->AddChild(new GStringAttribute("", 1900));
    MAssociationList list;
    list.SetKey(533);
    list.PutAssociation(new MPersistentAssociation(Value(0, 1), new GStringAttribute("", 0), 0));
    list.PutAssociation(new MPersistentAssociation(Value(0, 2), new GSelectionString("", 2), 0));
    GSettingsTreeCodec writer;
    // Both trees are written once, by one codec, before any thread starts; the threads only read
    // the shared strings.
    const std::string trees[] = {WriteSettingsTree(writer, settings.get(), 0).bytes,
                                 WriteSettingsTree(writer, &list, 0).bytes};
    const MPersistentObject* expected[] = {settings.get(), &list};

    constexpr int kThreads = 4;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread owns its driver and makes a new codec every round. It alternates between the
        // two trees, starting at a different one from its neighbour, so both kinds of root are
        // read at once.
        threads.emplace_back([&, t] {
            SampleDriver driver(Copy(*settings), SampleConfiguration());
            for (int round = 0; round < 20; ++round) {
                const size_t which = size_t(t + round) % 2;
                GSettingsTreeCodec codec;
                auto read = ReadSettingsTree(codec, trees[which], driver, 0);
                // Mismatches go into an atomic counter that is checked after every thread is
                // joined.
                if (!read || !read->IsSameContents(expected[which]))
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
    // After all the reads, a default KvCString must still have length 0.
    EXPECT_EQ(KvCString().length(), 0u) << "the empty text stays empty";
}

} // namespace

namespace {

// An object graph of a settings record in the stream form of the binary kind, under the
// class id given, with contents that no reader gets to; and the same in the file form.
std::string GraphNaming(uint16_t classId) {
    return ":" + U16(classId) + "{" + std::string(16, '\0') + "}";
}
std::string FileGraphNaming(uint16_t classId) {
    // The four fixed leading bytes, as in kFileFormList, then the class id and 16 zero bytes, with
    // no closing mark.
    return Bytes({0x88, 0x88, 0, 0}) + U16(classId) + std::string(16, '\0');
}

TEST(GSettingsTreeCodec, ARecordsObjectGraphsMakeSettingsDataOnlyAndNeverEndTheProcess) {
    // KvErrorCapture counts the errors reported process-wide while it lives; the count must stay
    // 0.
    KvErrorCapture processWide;
    SampleDriver driver(SampleSettings(0));
    GSettingsTreeCodec codec;
    // Font lists whose object graph names a store (which deletes its file when asked), a
    // library, a reference into nothing, and a class nobody registered: each ends the list
    // as a failing element, through no handler but the reader's own.
    const std::string graphs[] = {
        GraphNaming(MPersistentCompositeOnDisk::kClassId),
        GraphNaming(GDynamicLibrary::kClassId),
        "@" + U32(7),
        GraphNaming(0x1234),
        FileGraphNaming(MPersistentCompositeOnDisk::kClassId),
        FileGraphNaming(GDynamicLibrary::kClassId),
        Bytes({0x88, 0x88, 0, 0, 0xFF, 0xFF}) + U32(7),
        FileGraphNaming(0x1234),
    };
    for (const std::string& graph : graphs) {
        SCOPED_TRACE(graph.size());
        // Each element is tag 0x0E, version 3 as a mode 0 word, and one of the graphs; the same
        // codec and driver read all eight records.
        const std::string element = "\x0E" + Word(3, 0) + graph;
        const std::string bytes = kLeadIn + CompositeRecord(12, 414, element, 0);
        auto read = ReadSettingsTree(codec, bytes, driver, 0);
        auto* fonts = dynamic_cast<GDeviceFontListComposite*>(read.get());
        ASSERT_NE(fonts, nullptr);
        // No list may come from any of these graphs, so the composite is read but stays empty.
        EXPECT_EQ(fonts->GetCount(), 0u);
    }
    EXPECT_EQ(processWide.count(), 0u);
}

} // namespace

namespace {

// A composite's descendant of a key is the first in pre-order below it (never the composite
// itself, nor a node past its subtree), by the whole key or, for a stream of 16-bit keys, by
// its low half.
TEST(GSettingsTemplate, FindsTheFirstDescendantOfAKeyInPreOrder) {
    // Pre-order: 0 root 1, 1 state 0x10002, 2 value 0x20003, 3 value 5, 4 state 0x30004,
    // 5 value 0x10002, 6 value 3, 7 value 0x40005.
    auto root =
        Tree(1, {Tree(0x10002, {Value(0x20003, 1), Value(5, 2)}).release(),
                 Tree(0x30004, {Value(0x10002, 3), Value(3, 4)}).release(), Value(0x40005, 5)});
    // The template is built from the tree alone, with the second argument empty; the node numbers
    // are the pre-order indices listed above.
    const GSettingsTemplate tree(std::move(root), {});
    const uint32_t none = GSettingsTemplate::kNoNode;
    struct Case {
        uint32_t node;
        uint32_t key;
        bool shortKeys;
        uint32_t found;
    } cases[] = {
        {0, 0x20003, false, 2},    {0, 5, false, 3},         {0, 0x10002, false, 1},
        {1, 0x10002, false, none}, {4, 0x10002, false, 5},   {1, 0x40005, false, none},
        {0, 3, false, 6},          {0, 3, true, 2},          {4, 3, true, 6},
        {0, 0x70005, true, 3},     {4, 0x40005, true, none}, {0, 0x40005, true, 3},
        {0, 1, false, none},       {0, 99, false, none},     {7, 0x40005, false, none},
    };
    // Traced: from node 0, key 3 by whole key is node 6, but by low 16 bits node 2 (0x20003) comes
    // first; 0x70005 by low bits finds node 3. From node 4 the subtree is nodes 5 and 6, so
    // 0x40005 is not there. Node 1 never finds itself, and the leaf node 7 has no descendants.
    for (const Case& test : cases)
        EXPECT_EQ(tree.FindDescendant(test.node, test.key, test.shortKeys), test.found)
            << "node " << test.node << ", key " << std::hex << test.key
            << (test.shortKeys ? " (16 bits)" : "");
}

} // namespace
