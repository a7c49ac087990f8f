// Custom paper sizes: the size being edited (the working size, kept in the interlock
// composite), the smallest and largest size allowed, the unit they are shown in, and the
// stored collection of named sizes, which the per-printer driver object keeps as user forms.
//
// Sizes are kept in whatever unit they were made in and converted when read, so that
// switching the unit back and forth never moves a size by a rounding step.
#pragma once

#include "kv/KvCString.h"
#include "model/GCustomMediaSize.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <optional>

class GCustomPaperSizeFeature : public GFeatureItem {
public:
    static constexpr WORD kLargest = 17384;
    static constexpr WORD kSmallest = 17385;
    static constexpr WORD kLargestByTrays = 17386;
    static constexpr WORD kSmallestByTrays = 17387;
    static constexpr SHORT kDefaultLimitsTray = 6;
    static constexpr WORD kFirstUserSize = 16384;
    static constexpr WORD kLastUserSize = 17383;
    static constexpr WORD kDefaultResolution = 600;

    explicit GCustomPaperSizeFeature(GUISession* session);

    // 0 (hundredths of an inch) or 3 (thousandths of a millimetre), by setting 285 or the
    // system's measure; writes the answer back as setting 285 (SetUnits).
    LONG Units();
    // Writes setting 285; the sizes show in the unit from then on.
    void SetUnits(LONG unit);
    // The paper's size in hundredths of an inch (portrait as the device's media has it),
    // kept in the size's own unit; false, leaving the size alone, when the device has no
    // media for the paper.
    bool LoadSizeOf(GCustomMediaSize& size, WORD paperId);

    ULONG MinWidth() { return InUnits(minSize_).x; }
    ULONG MinHeight() { return InUnits(minSize_).y; }
    ULONG MaxWidth() { return InUnits(maxSize_).x; }
    ULONG MaxHeight() { return InUnits(maxSize_).y; }
    ULONG WorkingWidth() { return InUnits(Working()).x; }
    ULONG WorkingHeight() { return InUnits(Working()).y; }
    KvCString WorkingName() { return Working().GetName(); }
    WORD WorkingId() { return Working().GetId(); }
    const GCustomMediaSize& Working();

    void SetWorkingWidth(ULONG width);
    void SetWorkingHeight(ULONG height);
    void SetWorkingName(const KvCString& name);
    // The working size becomes a copy of the stored size of a user-defined id, or a new
    // unnamed size of the paper's dimensions (paper 1's for a user id that is not stored).
    void SetCurrent(WORD paperId);

    // The stored size of the name (compared without regard to case) or id; null when none.
    const GCustomMediaSize* FindByName(const KvCString& name);
    const GCustomMediaSize* FindById(WORD id);
    // A walk over the stored sizes: Restart, then NextSize until it answers false.
    void Restart() { next_ = 0; }
    bool NextSize(KvCString& name, WORD& id);
    // An installed input device has a tray with that id.
    bool IsOffered(SHORT trayId);

    // Stores the working size (portrait) as a new custom size through the driver object;
    // on success the working size is the stored one. 0 when the driver object refuses (the
    // collection is full); the working size is kept then.
    BOOL Add();
    // A stored size has the working size's name and its size.
    bool MatchesStored();
    // Removes the stored size with the working size's id.
    BOOL Remove() { return RemoveStored(WorkingId()); }
    // Removes the stored size of the id; the paper settings that held it take the device's
    // default paper, and those that hold another user size follow it to its new id.
    BOOL RemoveStored(WORD id);

    int WasChanged() override;
    SHORT State() override;
    // The key was written in the open action.
    bool Recorded(uint32_t key) const;

    WORD LimitIdMin() const { return minSize_.GetId(); }
    WORD LimitIdMax() const { return maxSize_.GetId(); }

private:
    GULongPair InUnits(const GCustomMediaSize& size);
    void ReplaceWorking(const GCustomMediaSize& size);
    MPersistentObject* Collection();
    void Resolution(WORD& x, WORD& y);

    size_t next_ = 0;
    GCustomMediaSize minSize_;
    GCustomMediaSize maxSize_;
};
