// The job-control text of one job: the header the writer sends at document start and the
// footer it sends at document end, built by appending, line by line, from the settings of
// the document section, the writer's configuration and the system's clock and version.
//
// Every line but free text ends in CR LF. A SET line is "@ZKM SET " and an assignment. A text
// between quotes is left out of its line unless it is plain (GZKM::IsPlainText); the line is
// still written. Two texts go in as they stand, by design: the free job-control text (key
// 240) and the template of time-stamped assignments (key 596); so do the extra lines of key
// 985, which the header and the footer both carry.
//
// The header's lines, in order:
//   opening       UEL, JOB NAME="<job name>"
//   settings      the system comment (956 and the system's tag), the user comment (975),
//                 accounting (975, 1000, 999, the clock), the display message (800, 801),
//                 copies (247), free text (240), resolution enhancement (250), duplex (253),
//                 back side (245), time-stamped assignments (596), cleaning (703), toner
//                 saving (252)
//   output        output processing (248 in 9-12, 982, 278, 289), or the output bin (248,
//                 with map 93 and the accessory of devices 90), the stapler (278, 289) and the
//                 binder (612); page protection (251), paper (259, map 192), media type (907,
//                 931, maps 906 and 930), the stored job (287, 290, 440, 282, 284), resolution
//                 and bits per pixel (249, 955, list 206) and edge to edge (442)
//   extra lines   the texts of 985
//   language      ENTER LANGUAGE=<373 of the working state>, left out when 373 is absent
// The footer: UEL, the texts of 985, EOJ NAME="<job name>", UEL.
//
// The header sets two settings of the document section to 0 as it reads them: a booklet
// maker (982) other than 1 in a processing job, and the binder (612) at 3.
#pragma once

#include "kv/KvCString.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GState;
class GStringAttribute;
class GValueAttribute;
class MPersistentObject;
struct GOsVersionInfo;

class GZKMJobText {
public:
    // The universal exit sequence that opens and closes a job.
    static constexpr std::string_view kUel{"\x1B%-12345X"};

    // The settings are read from documentSection and the maps from configuration; either
    // may be null, as if it held nothing.
    GZKMJobText(GState* documentSection, MPersistentObject* configuration);

    // The opening line with the job name.
    void AppendOpening(const KvCString& jobName);
    // From the system comment to toner saving.
    void AppendJobSettings();
    // From output processing or the output bin to edge to edge.
    void AppendOutputSettings();
    // The texts of 985, each with CR LF.
    void AppendExtraLines();
    // ENTER LANGUAGE with the text under 373 of the working state, when there is one.
    void AppendLanguage(MPersistentObject* workingState);
    // The whole footer.
    void AppendFooter(const KvCString& jobName);

    const std::string& Text() const { return text_; }

    // The tag that follows the context name in the system comment, by the record's kind.
    static const char* SystemTag(const GOsVersionInfo& version);
    // The cut of a list at its separator, from the last item to the first: what follows the
    // last separator, then what follows the one before, and so on; the text before the first
    // separator is the last item when keepFirst, else dropped. A text without a separator is
    // one item when keepFirst, else none.
    static std::vector<std::string> CutFromTheEnd(std::string_view list, char separator,
                                                  bool keepFirst);

private:
    // The accessory model of the first optional, installed output device, and whether
    // there was one (else model 2).
    struct Accessory {
        WORD model = 2;
        bool found = false;
    };

    GValueAttribute* ValueSetting(uint32_t key) const;
    std::optional<SHORT> Value(uint32_t key) const;
    GStringAttribute* TextSetting(uint32_t key) const;
    // The name a map of the configuration gives for the number, or nothing.
    std::optional<std::string> MapName(uint32_t mapKey, SHORT number) const;
    Accessory FindAccessory() const;
    bool HasTwoBitMode() const;

    // The pieces and CR LF.
    void AppendLine(std::initializer_list<std::string_view> pieces);
    // "@ZKM SET ", the pieces and CR LF.
    void AppendSet(std::initializer_list<std::string_view> pieces);

    void AppendSystemComment();
    void AppendAccounting();
    void AppendTimeStamps();
    void AppendProcessing(SHORT bin);
    void AppendOutputBin(SHORT bin);
    void AppendStapler();
    void AppendBinder();
    void AppendPaper();
    void AppendMediaType();
    void AppendStoredJob();
    void AppendResolution();

    GState* section_;
    MPersistentObject* configuration_;
    std::string text_;
};
