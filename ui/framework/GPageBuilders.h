// The page builders of the built-in plug-in: what each page of the sheets gets, by template
// id. The framework makes every page and fills its record; the controls of the feature pages
// come from the later layer, which installs one builder per page when it loads. A page
// without a builder opens with its template and no groups.
#pragma once

#include "platform/kernel/WinTypes.h"
#include "ui/framework/GInterlockRule.h"

#include <memory>

class GInterlockRule;
class GPropertyPage;
class GUISession;

// What a builder works on: the page to add its groups to, the session, and a rule that is
// to run right after the page is built (before the rules registered for every sheet).
struct GPageBuild {
    GPropertyPage& page;
    GUISession& session;
    std::unique_ptr<GInterlockRule> rule;
};

class GPageBuilders {
public:
    using Builder = void (*)(GPageBuild& build);

    // The builder of the template, or null.
    static Builder Find(WORD templateId);
    // Puts a builder in place of the template's (null removes it): the one it replaced.
    static Builder Install(WORD templateId, Builder builder);
};
