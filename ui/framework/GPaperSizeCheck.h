// Whether a paper size can be fed from a tray that is installed: the pages warn before a
// size no installed tray holds is chosen.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GUISession;

class GPaperSizeCheck {
public:
    // Capability keys: the installed trays (a list of tray ids) and the paper handling
    // devices that hold the trays.
    // A tray that holds this paper takes the user-defined sizes.
    static constexpr WORD kCustomPaper = 256;
    static constexpr WORD kFirstUserSize = 16384;

    explicit GPaperSizeCheck(GUISession* session) : session_(session) {}
    // 1 when the printer does not list its installed trays, or an installed tray holds the
    // paper (for a user-defined size, a tray of user sizes); else 0.
    int IsSizeInTray(WORD paperId) const;

private:
    GUISession* session_;
};
