// The printer pictures of the paper, configuration and destination pages: a drawing of the
// printer with its installed accessories in an owner-drawn static, where a click on a tray
// or on the output bin chooses it and the chosen one is painted green.
//
// Every picture of a sheet draws from one composed picture held in a memory device context.
// The session keeps it as one of its shared objects, named by an interlock value, and the
// pictures alive are counted in another, so that the last one frees it.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/kernel/WinTypes.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>
#include <vector>

class GPictureSurface;

class GPictureItem : public GUIElement {
public:
    // Interlock values of the shared drawing objects. The surface's id sits where the memory
    // context's handle was kept; the other pairs are made as before but hold nothing.
    static constexpr uint32_t kPictureBitmapLow = 0x40000061;
    static constexpr uint32_t kSavedBitmapLow = 0x40000063;
    static constexpr uint32_t kSurfaceId = 0x40000065;
    static constexpr uint32_t kSurfaceIdHigh = 0x40000066;
    static constexpr uint32_t kPictureCount = 0x40000067;
    static constexpr uint32_t kReserved68 = 0x40000068;
    // A style bit per accessory drawn: the duplex unit, the "XXXX1" feeder.
    static constexpr int kDuplexStyle = 1;
    static constexpr int kFeederStyle = 2;
    static constexpr SHORT kNoTray = 19;
    static constexpr WORD kPicture = 2200;
    static constexpr WORD kFeederUnderDuplex = 2201;
    static constexpr WORD kDuplexUnit = 2202;
    static constexpr WORD kFeeder = 2204;
    // The palette's pure green.
    static constexpr COLORREF kChosenColour = 0x0200FF00;

    explicit GPictureItem(GUISession* session) : GUIElement(session) {}

    virtual int HasChanged() = 0;
    virtual int Style();
    // The point of the area (relative to the origin) a fill starts from: false for an area
    // the picture does not have.
    virtual bool AreaOrigin(int area, POINT& point) = 0;
    // The area under the point of the control; -1 for none.
    virtual int HitTest(int x, int y) = 0;
    virtual POINT Origin() { return origin_; }
    virtual SHORT Value() = 0;
    virtual void FillArea(HDC dc, int area);
    virtual void SetOrigin(SHORT x, SHORT y) { origin_ = POINT{x, y}; }
    virtual void SetValue(SHORT value) = 0;
    // The lowest and rightmost edge of the item's areas (relative to the origin), which the
    // control must show.
    virtual POINT AreasExtent() = 0;
    // The overlays of the style, in the order they are laid.
    virtual std::vector<WORD> Overlays();

    // A control smaller than the picture shows it smaller: a picture point p stands at
    // Origin() + p * numerator / denominator of the control (1 / 1 until then).
    void SetScale(LONG numerator, LONG denominator);
    POINT ToControl(POINT inPicture);
    POINT ToPicture(POINT inControl);

    // --- The shared drawing objects -----------------------------------------------------------
    // Interlock values made when absent (no change is recorded for them).
    SHORT SharedValue(uint32_t key, SHORT whenAbsent);
    void SetSharedValue(uint32_t key, SHORT value);
    GPictureSurface* Surface();
    void SetSurfaceId(WORD id);
    // The paper page's section: 0 first or all pages, 1 other pages, 2 back cover.
    SHORT Section();

protected:
    // The area of the rectangles (relative to the origin) the point falls in.
    struct Area {
        int id;
        RECT bounds;
    };
    int HitTestAreas(const std::vector<Area>& areas, int x, int y);

private:
    POINT origin_{0, 0};
    LONG numerator_ = 1;
    LONG denominator_ = 1;
};

// The paper sources of the paper and configuration pages.
class GTrayPictureItem : public GPictureItem {
public:
    explicit GTrayPictureItem(GUISession* session) : GPictureItem(session) {}
    int HasChanged() override;
    bool AreaOrigin(int area, POINT& point) override;
    int HitTest(int x, int y) override;
    SHORT Value() override;
    void SetValue(SHORT value) override;
    POINT AreasExtent() override;

private:
    std::vector<Area> Areas();
};

// The output bin of the destination page.
class GBinPictureItem : public GPictureItem {
public:
    explicit GBinPictureItem(GUISession* session) : GPictureItem(session) {}
    int HasChanged() override;
    bool AreaOrigin(int area, POINT& point) override;
    int HitTest(int x, int y) override;
    SHORT Value() override;
    void SetValue(SHORT value) override;
    POINT AreasExtent() override;
};

// Table: 0 the picture control.
class GPictureWrapper : public GControlGroup {
public:
    static constexpr WORD kHandCursor = 11270;

    GPictureWrapper(std::unique_ptr<GPictureItem> item, const GControlEntry* table);
    ~GPictureWrapper() override;

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override {}
    void UpdateState() override { SetState(item_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Composes the shared picture for the item's style (made on first use).
    void Compose();
    // Draws the picture and the chosen area into the device context of the control.
    void Paint(HDC dc, const RECT& bounds);
    GPictureItem& Item() { return *item_; }
    int SelectedArea() const { return selected_; }
    SIZE PictureSize() const { return size_; }

private:
    // Places the picture in the control: its drawing and its areas whole, centred, made
    // smaller when the control is smaller than they are.
    void PlaceOrigin();
    // The copy of the picture at the item's scale, made when the scale or the style changes.
    void ScaleCopy();
    bool IsReadOnly() { return (item_->AccessMode() & 1) != 0; }
    // The cursor point in the control's client coordinates.
    POINT CursorInControl();

    std::unique_ptr<GPictureItem> item_;
    SIZE size_{0, 0};
    // The part of the picture that shows: what is drawn and the item's areas, found for the
    // style of shownStyle_.
    RECT shown_{0, 0, 0, 0};
    int shownStyle_ = -1;
    // The picture at the item's scale (its shown part only), for a control smaller than it.
    HDC scaledDC_ = nullptr;
    HBITMAP scaled_ = nullptr;
    HGDIOBJ scaledEarlier_ = nullptr;
    // The scale PlaceOrigin chose, and what the copy was made for: the style, the scale's
    // numerator and denominator.
    LONG numerator_ = 1;
    LONG denominator_ = 1;
    int scaledFor_[3] = {-1, 0, 0};
    int selected_ = -1;
    HCURSOR hand_ = nullptr;
    bool handShown_ = false;
};

struct GPageBuild;
// The printer picture with its paper sources (pages 2000 and 7000) or its output bin (page
// 4000), on control 2021.
void AddTrayPicture(GPageBuild& build);
void AddBinPicture(GPageBuild& build);
