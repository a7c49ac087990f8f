// Puts a text watermark on the first page or on every page of a document, as the document's
// watermark settings (composite 379 of the document start) say. The filter does not touch
// the page content: at the end of each page that gets a watermark it sends the watermark
// graphic and then the page end, so that the watermark is drawn over the page.
//
// The job command builder of the document makes the font and the text graphic (its watermark
// hooks); the filter reads the settings, tints the colour, works out the character height
// from the page media and decides on which pages to draw. The font is made once per document,
// with the first page that gets a watermark, serves every page's graphic and is given back
// once, when the document ends or is aborted.
//
// A job abort ends the document as its end does: the font goes back to the builder.
//
// A page whose start carried settings without a media gets no watermark; a page start
// without settings keeps the media of the page before.
//
// Stored form after the element's part: version word 1 only.
#pragma once

#include "filters/GFilter.h"
#include "graphics/GColor.h"
#include "graphics/GWatermarkFontDescription.h"

#include <cstdint>
#include <memory>

class GJobCommandBuilder;
class GMedia;

class WGWatermarkFilter : public GFilter {
    M_CLASS(WGWatermarkFilter, GFilter, 1102, Trusted);
    M_STORED_FORM(WGWatermarkFilter);

public:
    static constexpr uint32_t kVersion = 1;
    enum PageMode : uint32_t { kNoWatermark = 0, kFirstPage = 1, kEveryPage = 2 };
    // The shade that means "the default": channels that are off become this light grey.
    static constexpr WORD kDefaultShade = 255;
    static constexpr BYTE kDefaultLight = 232;

    WGWatermarkFilter();
    // Add-on key 0, language kind 6, add-on mode 2.
    WGWatermarkFilter(const KvCString& name, GState* state, GConfiguration* configuration,
                      uint32_t key);
    // The element's copy; the own fields start empty.
    WGWatermarkFilter(const WGWatermarkFilter& other);
    WGWatermarkFilter& operator=(const WGWatermarkFilter&) = delete;
    // Deletes the graphic and the media (a font still held is the builder's to drop).
    ~WGWatermarkFilter() override;

    GCountedPtr ApplyCommand(GCommand* command) override;
    void MergeAttribute(MPersistentObject*) override {}
    WORD ApplyChanged(uint32_t) override { return 0; }
    DWORD GetWeight() override { return 0; }
    // Loads the settings; without a watermark the filter disables itself. 0.
    WORD VisitDocumentStart(GDocumentStart* command) override;
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    WORD VisitPassBreak(GPassBreak*) override { return 0; }
    WORD VisitJobAbort(GJobAbort* command) override;

    // The colour of the switches at the shade (each channel in place).
    void TintColor(WORD shade, BYTE& red, BYTE& green, BYTE& blue) const;
    void LoadWatermarkSettings(MPersistentObject* settings);
    // Makes the font when the document has none yet, then the page's graphic.
    void BuildWatermark();
    // Deletes the graphic and gives the font back.
    void ReleaseWatermark();
    WORD EndWatermarkDocument();
    BOOL LoadTextWatermark(MPersistentObject* settings);

    uint32_t GetPageCount() const { return pageCount_; }
    uint32_t GetPageMode() const { return pageMode_; }
    uint32_t GetKind() const { return kind_; }
    DWORD GetFont() const { return font_; }
    const GWatermarkFontDescription& GetDescription() const { return description_; }
    const GRGBColor& GetColor() const { return color_; }
    const GMedia* GetPageMedia() const { return pageMedia_.get(); }

private:
    void Save(MFieldWriter out) const;
    // Clears the page count, page mode, kind, graphic and font.
    void Restore(MFieldReader in);
    bool PageGetsWatermark() const;

    GJobCommandBuilder* builder_ = nullptr;
    uint32_t pageCount_ = 0;
    uint32_t pageMode_ = kNoWatermark;
    uint32_t kind_ = 0;
    GCountedPtr graphic_;
    std::unique_ptr<GMedia> pageMedia_;
    std::unique_ptr<GMedia> nextMedia_;
    // Whether the latest page start said which media its page has (it had settings).
    bool nextMediaKnown_ = false;
    GWatermarkFontDescription description_;
    GRGBColor color_{0, 0, 0, 255};
    DWORD font_ = 0;
    // The paper and the horizontal resolution the font was made for.
    GShortPair paperSize_;
    WORD fontResolution_ = 0;
};
