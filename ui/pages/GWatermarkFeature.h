// The watermarks of a session: the list of the settings (378), the selected one (383) with
// where it prints (382), and the copy of the selected watermark that the watermark dialog
// edits. Every feature item of the session works on one shared state: the copy, what the
// dialog is doing with it (the mode) and the most watermarks the list may hold.
#pragma once

#include "kv/KvCString.h"
#include "platform/gdi/Gdi.h"
#include "ui/framework/GChangeRecord.h"
#include "ui/framework/GUIElement.h"
#include "ui/framework/GUISession.h"

#include <cstdint>
#include <memory>

class MPersistentObject;

// The state the watermark items of one session share.
class GWatermarkState : public GUISharedObject {
public:
    WORD limit = 31;
    // The copy of the selected watermark being edited; null before the first load.
    std::unique_ptr<MPersistentObject> current;
    WORD mode = 0;
    int users = 0;
};

class GWatermarkFeature : public GFeatureItem {
public:
    // Interlock values: the shared state's id, the "Создать" lock and its reason, and the
    // lock of the watermark feature on the effects page.
    // Strings.
    static constexpr UINT kNoneText = 11060;
    static constexpr UINT kNumberSeparator = 11072;
    static constexpr UINT kListFull = 11081;
    static constexpr UINT kGrey = 11067;
    // Placement values of 382.
    static constexpr SHORT kAllPages = 0;
    static constexpr SHORT kFirstPageOnly = 1;
    static constexpr SHORT kNoWatermark = 2;
    // Angle modes.
    static constexpr SHORT kHorizontal = 0;
    static constexpr SHORT kDiagonal = 1;
    static constexpr SHORT kCustomAngle = 4;
    // Modes of the shared state.
    enum Mode : WORD { kNone = 0, kNew = 1, kEditedNew = 2, kStored = 3, kEdited = 4 };

    explicit GWatermarkFeature(GUISession* session);
    ~GWatermarkFeature() override;
    GWatermarkFeature(const GWatermarkFeature&) = delete;
    GWatermarkFeature& operator=(const GWatermarkFeature&) = delete;

    // The lock of the watermark feature (0 free, 1 disabled, 2 hidden).
    SHORT State() override;

    // --- The list and the selection -------------------------------------------------------
    // The list of the settings, made empty in section 366 when the settings have none.
    MPersistentObject* List();
    // Fills an empty list with the four default watermarks.
    void MakeDefaultWatermarks();
    // The copy becomes that of the selected watermark (the one without a name when none is
    // selected or the selected one is gone).
    void LoadCurrentWatermark();
    void SelectByName(const KvCString& name);
    // The stored watermark of the name, or null.
    MPersistentObject* FindByName(const KvCString& name);
    // A name for the current text that no other watermark has.
    void MakeUniqueName(KvCString& out);
    // 1 when no watermark can be added; raises or clears the lock of "Создать".
    int ListIsFull();
    void AddCurrentToList();
    void DeleteSelected();
    KvCString SelectedName();
    WORD SelectionMode();
    void SetMode(WORD mode);

    // --- The copy being edited ---------------------------------------------------------------
    void SetName(const KvCString& text);
    void SetText(const KvCString& text);
    void SetFontName(const KvCString& text);
    void SetCharSet(SHORT value);
    void SetStyleById(UINT id);
    void SetSize(SHORT value);
    void SetAngleMode(SHORT value);
    void SetAngle(SHORT value);
    void SetColourById(UINT id);
    void SetShadeById(UINT id);
    UINT StyleId();
    UINT ShadeId();
    UINT ColourId();
    SHORT Size();
    SHORT AngleMode();
    SHORT Angle();
    // 1 when the copy has none.
    SHORT CharSet();
    KvCString FontName();
    KvCString CurrentWatermarkName();
    KvCString CurrentText();

    // --- What the open action changed -----------------------------------------------------
    int SelectionChanged();
    int ListChanged();
    int NameChanged();
    int AnyAttributeChanged();

    // --- The value tables -----------------------------------------------------------------
    static SHORT StyleValue(UINT id);
    static UINT StyleIdOf(SHORT value);
    static SHORT ShadeValue(UINT id);
    static UINT ShadeIdOf(SHORT value);
    struct Rgb {
        SHORT red, green, blue;
    };
    static Rgb ColourValue(UINT id);
    static UINT ColourIdOf(Rgb colour);
    // The swatch of a colour item.
    static COLORREF SwatchColour(UINT id);
    // The text of a resource string in the narrow form the watermarks keep.
    static KvCString Text(UINT id);

    GWatermarkState& Shared() { return *state_; }

private:
    MPersistentObject* Current();
    void SetCurrentString(uint32_t key, const KvCString& text);
    void SetCurrentValue(uint32_t key, SHORT value);
    SHORT CurrentNumber(uint32_t key, SHORT absent);
    KvCString CurrentString(uint32_t key);
    int CopyChanged(uint32_t key);
    void Touched();

    GWatermarkState* state_ = nullptr;
    WORD sharedId_ = 0;
};
