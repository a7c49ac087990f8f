// The command that carries a font face down the page pipeline to the output driver that
// downloads it to the printer: a text font (the driver's own kind of font) and a value the
// font's download preparation is given. The face number, face name and driver value are the
// output driver's notes; they are neither copied, compared nor stored.
//
// Stored form after the command's part: version word 1, the font as one object graph (the nil
// object without one), the value (32-bit). Before writing, the font prepares its download.
#pragma once

#include "fonts/GTextFont.h"
#include "graphics/GCommand.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GDownloadFace : public GCommand {
    M_CLASS(GDownloadFace, GCommand, 806, Trusted);
    M_STORED_FORM_READ(GDownloadFace);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr size_t kLongestFaceName = 128;

    // No font, value 0.
    GDownloadFace();
    // Takes the font (null: none).
    GDownloadFace(GTextFont* font, LONG value);
    // Shares the command's body, and a copy of the font with the value.
    GDownloadFace(const GDownloadFace& other);
    GDownloadFace& operator=(const GDownloadFace&) = delete;
    // Deletes the font.
    ~GDownloadFace() override;

    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;
    // The same object; or the same class, equal values, and fonts that are the same or equal
    // (a font on one side only: unequal).
    bool IsSameContents(const MPersistentObject* other) const override;
    // The command's own step, then the font prepares its download (mode 1 for a font of kind
    // 1, else 2) with the value.
    void OwnBorrowedData() override;
    // The visitor's VisitDownloadFace.
    WORD Apply(GCommandVisitor* visitor) override;

    // Deletes the font held and takes this one.
    void SetFont(GTextFont* font);
    // Takes the font without deleting the one held, which stays its other holder's; 1.
    BOOL AttachFont(GTextFont* font);
    GTextFont* Font() const { return font_; }
    LONG Value() const { return value_; }
    SHORT FaceNumber() const { return faceNumber_; }
    BOOL SetFaceNumber(SHORT number);
    // The first 128 characters of the zero-terminated text (none for null), with a zero; 1.
    BOOL SetFaceName(const char* name);
    const char* FaceName() const { return faceName_; }
    LONG DriverValue() const { return driverValue_; }
    BOOL SetDriverValue(LONG value);

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the font and the value when both were read; another version
    // or input cut short leaves them as they were.
    void Restore(MFieldReader in);
    void PrepareFont() const;

    GTextFont* font_ = nullptr;
    LONG value_ = 0;
    SHORT faceNumber_ = 0;
    char faceName_[kLongestFaceName + 1] = {};
    LONG driverValue_ = 0;
};
