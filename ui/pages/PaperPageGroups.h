// The paper page's groups of the first-page tabs, the paper source and the paper type, which
// its builder adds around the paper size.
#pragma once

struct GPageBuild;

// The tabs, the first-page check box and the back-cover radio buttons.
void AddFirstPageGroups(GPageBuild& build);
// The custom-size button, the paper type and the paper source.
void AddPaperSourceGroups(GPageBuild& build);
