/*
 * Tests GDownloadFace, a command that holds a text font and a 32-bit value, along with its face
 * name, face number and driver value. The tests cover the setters, copying and comparing,
 * replacing the font, visiting, and the stored field layout. Fonts come from test-support objects
 * whose body records each download asked of it as a pair: the first element is 1 for font kind 1
 * and 2 otherwise, and the second is the command's value. Preparing that download happens in
 * OwnBorrowedData and also when the face is written.
 */
#include "fonts/GDownloadFace.h"
#include "graphics/GCommandVisitor.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Each call builds a new font on its own fresh body over ASCII metrics, so two fonts from here
// share no body. The tests vary only kind and name and hand the font straight to a face.
TestTextFont* NewFont(LONG kind = 2, const char* name = "Face") {
    return new TestTextFont(new TestTextFontBody(AsciiMetrics(), name, new TestWidthSource),
                            nullptr, kind);
}

// The cast holds only for faces whose font came from NewFont. A face without a font must not be
// passed here, since Font() is dereferenced.
TestTextFontBody* BodyOf(const GDownloadFace& face) {
    return static_cast<TestTextFontBody*>(face.Font()->Body());
}

class FaceVisitor final : public GCommandVisitor {
public:
    // Records the face that dispatched here and answers 4, so a test can check that Apply passes
    // the visitor's answer back.
    WORD VisitDownloadFace(GDownloadFace* face) override {
        visited = face;
        return 4;
    }
    GDownloadFace* visited = nullptr;
};

TEST(GDownloadFaceTest, KeepsAtMost128CharactersOfItsFaceName) {
    GDownloadFace face;
    const std::string name(200, 'n');
    // The argument is a temporary that dies after this statement, so the later reads of FaceName
    // show that the face keeps its own copy of the characters.
    EXPECT_EQ(face.SetFaceName((name + "").c_str()), 1);
    EXPECT_EQ(std::strlen(face.FaceName()), 128u);
    EXPECT_EQ(std::string(face.FaceName()), name.substr(0, 128));
    // A shorter name replaces the whole 128-character name rather than overwriting its start, and
    // a null name leaves it empty.
    face.SetFaceName("Short");
    EXPECT_EQ(std::string(face.FaceName()), "Short");
    face.SetFaceName(nullptr);
    EXPECT_EQ(std::string(face.FaceName()), "");
    EXPECT_EQ(face.SetFaceNumber(12), 1);
    EXPECT_EQ(face.SetDriverValue(-3), 1);
    EXPECT_EQ(face.FaceNumber(), 12);
    EXPECT_EQ(face.DriverValue(), -3);
    // The face claims each of these three ids and refuses 602.
    EXPECT_TRUE(face.IsClassId(806));
    EXPECT_TRUE(face.IsClassId(601));
    EXPECT_TRUE(face.IsClassId(751));
    EXPECT_FALSE(face.IsClassId(602));
}

TEST(GDownloadFaceTest, CopiesAndComparesByFontAndValue) {
    GDownloadFace face(NewFont(), 5);
    face.SetFaceNumber(3);
    const GDownloadFace copy(face);
    // The copy gets a font object of its own that shares the original's body, which raises the
    // body's reference count to 2.
    EXPECT_NE(copy.Font(), face.Font());
    EXPECT_EQ(copy.Font()->Body(), face.Font()->Body());
    EXPECT_EQ(copy.FaceNumber(), 0); // the driver's notes are not copied
    EXPECT_TRUE(copy.IsSameContents(&face));
    // Equality goes by the font's name and the face's value: a fresh font with the same name and
    // value matches, while a different value, name or a missing font does not. Two faces without
    // fonts and with the same value do match.
    EXPECT_TRUE(GDownloadFace(NewFont(), 5).IsSameContents(&face));
    EXPECT_FALSE(GDownloadFace(NewFont(), 6).IsSameContents(&face));
    EXPECT_FALSE(GDownloadFace(NewFont(2, "Other"), 5).IsSameContents(&face));
    EXPECT_FALSE(GDownloadFace(nullptr, 5).IsSameContents(&face));
    // Checks that the comparison also holds from the original's side.
    EXPECT_FALSE(face.IsSameContents(&copy) == false);
    const GDownloadFace none(nullptr, 5);
    EXPECT_TRUE(GDownloadFace(nullptr, 5).IsSameContents(&none));

    // SetFont deletes the font held (its handle on the body shared with the copy goes);
    // AttachFont leaves the font held to its other holder.
    GTextFontBody* shared = face.Font()->Body();
    EXPECT_EQ(shared->References(), 2);
    // SetFont deletes the old font, which drops its handle on the body, so only the copy's
    // reference remains.
    face.SetFont(NewFont());
    EXPECT_EQ(shared->References(), 1);
    // The test takes ownership of the current font before AttachFont, because AttachFont does not
    // delete it.
    std::unique_ptr<GTextFont> held(face.Font());
    EXPECT_EQ(face.AttachFont(NewFont()), 1);
    EXPECT_EQ(held->Body()->References(), 1);
}

TEST(GDownloadFaceTest, PreparesItsFontsDownloadByTheFontsKind) {
    // Kinds 2 and 3 both prepare with mode 2; only kind 1 uses mode 1.
    for (LONG kind : {1, 2, 3}) {
        GDownloadFace face(NewFont(kind), 9);
        face.OwnBorrowedData();
        EXPECT_EQ(BodyOf(face)->downloads,
                  (std::vector<std::pair<LONG, LONG>>{{kind == 1 ? 1 : 2, 9}}));
    }
    // Without a font it applies and writes without preparing anything.
    GDownloadFace empty;
    FaceVisitor visitor;
    // Apply dispatches to VisitDownloadFace even without a font.
    EXPECT_EQ(empty.Apply(&visitor), 4);
    EXPECT_EQ(visitor.visited, &empty);
    empty.OwnBorrowedData();
    const std::string fields = fieldsOnFile(empty);
    // storedByteCount must equal the bytes actually written, with a font and without one.
    EXPECT_EQ(empty.storedByteCount(), fields.size());
    GDownloadFace withFont(NewFont(), 7);
    // Writing alone, without OwnBorrowedData, triggers the single download with mode 2 and value
    // 7.
    const std::string withFontFields = fieldsOnFile(withFont);
    EXPECT_EQ(BodyOf(withFont)->downloads, (std::vector<std::pair<LONG, LONG>>{{2, 7}}));
    EXPECT_EQ(withFont.storedByteCount(), withFontFields.size());
}

TEST(GDownloadFaceTest, StoresItsFontAndValue) {
    const GDownloadFace empty(nullptr, -2);
    const std::string fields = fieldsOnFile(empty);
    // The command part of a command without a body is 22 bytes.
    EXPECT_EQ(fields.size(), 22u + 14u);
    // The 14 bytes are version 1, the 16-bit 0xFFFF, a zero word, and -2 as its 32-bit
    // two's-complement pattern 0xFFFFFFFE.
    EXPECT_EQ(fields.substr(22), le32(1) + le16(0xFFFF) + le32(0) + le32(uint32_t(-2)));
    std::unique_ptr<GDownloadFace> back = roundTrip(empty);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsSameContents(&empty));

    // A stored font without an owner comes back without a body; the value with it.
    const GDownloadFace face(NewFont(), 3);
    back = roundTrip(face);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->Font(), nullptr);
    // The font object comes back, but with no body.
    EXPECT_EQ(back->Font()->Body(), nullptr);
    EXPECT_EQ(back->Value(), 3);

    // Another version keeps the font and the value.
    GDownloadFace kept(nullptr, 8);
    // Bytes 22 to 25 hold the version word, so this splice replaces only the version with 2 and
    // keeps the rest of the record.
    withFile(fields.substr(0, 22) + le32(2) + fields.substr(26),
             [&](KvBinaryFile& file) { kept.readFieldsFromFile(file); });
    EXPECT_EQ(kept.Value(), 8);
}

} // namespace
