/*
 * Answers numbered value queries: GetExtensionValue finds in kGetters the getter whose id range
 * holds the number, and that getter reads through Source, which picks the given state or, by the
 * kind of the context's current command, the command's body, its media or the job's settings. The
 * getter then turns the stored value into a code through the lookup tables at the top. An empty
 * answer reports the value missing, and a number no getter covers reports it unknown. Reads go
 * through SettingValues, so a null tree, a missing key and an attribute of another class all come
 * back empty.
 */
#include "model/peripherals/ExtensionValues.h"

#include "graphics/GCommand.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "model/GMedia.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>

namespace {

// --- Code tables ----------------------------------------------------------------------------

struct MediaTypeName {
    const char* name;
    WORD code;
};

// Names match whole and case-sensitively, first entry first; two spellings can share a code, as
// "Glossy" and "Gloss" both give 97 and "28lb Type1" and "28 lb Type1" both give 98.
constexpr MediaTypeName kMediaTypes[] = {
    {"Plain", 89},       {"Preprinted", 90}, {"Letterhead", 88},  {"Transparency", 94},
    {"Prepunched", 91},  {"Labels", 87},     {"Bond", 84},        {"Recycled", 92},
    {"Color", 86},       {"Card Stock", 85}, {"Rough", 93},       {"Vellum", 95},
    {"Heavy", 96},       {"Glossy", 97},     {"Gloss", 97},       {"28lb Type1", 98},
    {"28 lb Type1", 98}, {"28lb Type2", 99}, {"28 lb Type2", 99}, {"Envelope", 100},
};
// The code for any name the table lacks, an empty name included.
constexpr WORD kOtherMediaType = 83;

struct CodePair {
    int from;
    WORD to;
};

using CodePairs = std::initializer_list<CodePair>;

// The code paired with value among the pairs from first to last, or otherwise.
WORD Lookup(int value, const CodePair* first, const CodePair* last, WORD otherwise) {
    // A linear scan: where a value appears in two pairs, the first pair wins.
    for (const CodePair* pair = first; pair != last; ++pair) {
        if (pair->from == value)
            return pair->to;
    }
    return otherwise;
}

// The code paired with value, or the value itself.
WORD Mapped(int value, CodePairs pairs) {
    // A value no pair names passes through cut to 16 bits, so a rotation of 45 answers 45.
    return Lookup(value, pairs.begin(), pairs.end(), static_cast<WORD>(value));
}

} // namespace

WORD MediaTypeCode(const KvCString& name) {
    for (const MediaTypeName& type : kMediaTypes) {
        // Comparing the length first keeps a name from matching an entry by prefix: "Gloss" is
        // compared only with entries five bytes long.
        const size_t length = std::strlen(type.name);
        if (name.length() == length && std::memcmp(name.data(), type.name, length) == 0)
            return type.code;
    }
    return kOtherMediaType;
}

WORD PaperSizeCode(SHORT paperSizeId) {
    // Any paper id the table lacks becomes 59; for example 2 gives 59, while 1 gives 31.
    constexpr WORD kOtherSize = 59;
    constexpr CodePair kSizes[] = {
        {1, 31},  {6, 32},  {8, 40},  {13, 42}, {14, 43}, {15, 41}, {16, 44},
        {17, 34}, {21, 35}, {22, 36}, {23, 33}, {27, 37}, {39, 38}, {40, 39},
        {41, 47}, {42, 48}, {43, 50}, {44, 49}, {55, 46},
    };
    return Lookup(paperSizeId, std::begin(kSizes), std::end(kSizes), kOtherSize);
}

WORD TrayCode(WORD trayId) {
    constexpr CodePair kTrays[] = {
        {1, 116}, {2, 126},  {3, 117},  {4, 127},  {5, 128},
        {6, 115}, {13, 118}, {18, 114}, {19, 113}, {20, 119},
    };
    // Ids 21 to 26 are shifted, not listed: 21 gives 120 and 26 gives 125.
    if (trayId >= 21 && trayId <= 26)
        return static_cast<WORD>(trayId + 99);
    // Any other id the table lacks comes back unchanged, so 7 answers 7.
    return Lookup(trayId, std::begin(kTrays), std::end(kTrays), trayId);
}

namespace {

// --- Where a getter looks -------------------------------------------------------------------

using Answer = std::optional<WORD>;

// Which command kinds read the command's body rather than the job's current settings.
enum class Pattern {
    // Document start and page start: the body; page end: the settings.
    kBodyAtStarts,
    // Document start: the body; page start and page end: the settings.
    kBodyAtDocumentStart,
    // Page start: the body; document start and page end: the settings.
    kBodyAtPageStart,
    // Document start, page start and page end: the settings.
    kSettings,
};

// Where a getter reads for one query. It holds the caller's state, which may be null, and a
// reference to the job context, so it must not outlive the GetExtensionValue call that builds it.
// With a state, every read goes there; without one, the current command's kind decides between the
// body and the job settings.
class Source {
public:
    Source(MPersistentObject* state, const GJobContext& context)
        : state_(state), context_(context) {}

    bool HasState() const { return state_ != nullptr; }
    KvClassId CommandKind() const {
        // No current command reads as class id 0, which matches none of the three kinds, so every
        // At test fails.
        return context_.command ? context_.command->classId() : KvClassId(0);
    }
    bool AtDocumentStart() const { return CommandKind() == GDocumentStart::kClassId; }
    bool AtPageStart() const { return CommandKind() == GPageStart::kClassId; }
    bool AtPageEnd() const { return CommandKind() == GPageEnd::kClassId; }
    bool AtDocumentOrPage() const { return AtDocumentStart() || AtPageStart() || AtPageEnd(); }

    MPersistentObject* Body() const {
        return context_.command ? context_.command->GetBody() : nullptr;
    }
    MPersistentObject* Settings() const { return context_.settings; }
    // Installed-option and collation reads use this and ignore the command kind.
    MPersistentObject* StateOrSettings() const { return state_ ? state_ : Settings(); }
    MPersistentObject* OutputDriver() const { return context_.outputDriver; }

    // The given state; else by the pattern from the current command.
    MPersistentObject* ByPattern(Pattern pattern) const {
        // A given state overrides every pattern.
        if (state_)
            return state_;
        if (AtDocumentStart()) {
            const bool body =
                pattern == Pattern::kBodyAtStarts || pattern == Pattern::kBodyAtDocumentStart;
            return body ? Body() : Settings();
        }
        if (AtPageStart()) {
            const bool body =
                pattern == Pattern::kBodyAtStarts || pattern == Pattern::kBodyAtPageStart;
            return body ? Body() : Settings();
        }
        if (AtPageEnd())
            return Settings();
        // Any other command kind, or no command, has no source: ValueAt on null is empty and the
        // getter reports the value missing.
        return nullptr;
    }
    // The given state, or the settings at a page end: where the value settings stand; a
    // document or page start carries the media instead.
    MPersistentObject* ValueSource() const {
        // At a document or page start this is null, so the getters that try StartMedia first read
        // the media there and nothing from here.
        return state_ ? state_ : AtPageEnd() ? Settings() : nullptr;
    }
    // The media of a document or page start's body.
    GMedia* StartMedia() const;

private:
    MPersistentObject* state_;
    const GJobContext& context_;
};

// Null in gives null, so a lookup can chain through a missing outer setting.
MPersistentObject* Find(MPersistentObject* in, uint32_t key) {
    return in ? in->FindByKey(key) : nullptr;
}

Answer ValueAt(MPersistentObject* in, uint32_t key) {
    const std::optional<SHORT> value = ValueOf(in, key);
    // The signed setting is read as 16 bits unsigned: -1 comes back as 65535, the value EdgeToEdge
    // tests for.
    return value ? Answer(static_cast<WORD>(*value)) : std::nullopt;
}

// The value of key inner inside the setting of key outer.
Answer ValueAt(MPersistentObject* in, uint32_t outer, uint32_t inner) {
    // A missing outer setting makes the inner lookup read null and answer empty.
    return ValueAt(Find(in, outer), inner);
}

const KvCString* TextAt(MPersistentObject* in, uint32_t key) {
    // Only a string attribute counts; the pointer refers into the attribute and is valid only
    // while the tree holds it.
    const auto* text = dynamic_cast<const GStringAttribute*>(Find(in, key));
    return text ? &text->GetValue() : nullptr;
}

GMedia* MediaAt(MPersistentObject* in) {
    // The media is the object at the document-template key, taken only when it is a GMedia.
    return dynamic_cast<GMedia*>(Find(in, keys::kDocumentTemplate));
}

GMedia* Source::StartMedia() const {
    // The body's media is consulted only without a state and only at a document or page start; a
    // start whose body holds no media gives null.
    return !state_ && (AtDocumentStart() || AtPageStart()) ? MediaAt(Body()) : nullptr;
}

template <class F>
Answer Then(Answer value, F f) {
    // f runs only on a present value; an empty answer stays empty, so the getter reports it
    // missing.
    return value ? Answer(f(*value)) : std::nullopt;
}

// Only 1 counts as set: 2, 65535 or any other value gives 0.
WORD FlagCode(WORD value) { return value == 1 ? 1 : 0; }

// --- The getters ----------------------------------------------------------------------------

Answer OutputDriverKind(const Source& source, WORD) {
    // Only these two driver class ids answer; another driver, or none, reports the value missing.
    constexpr KvClassId kXlDriver = 767;
    constexpr KvClassId kVqlDriver = 788;
    const MPersistentObject* driver = source.OutputDriver();
    const KvClassId id = driver ? driver->classId() : KvClassId(0);
    if (id == kXlDriver)
        return 12;
    if (id == kVqlDriver)
        return 11;
    return std::nullopt;
}

Answer PaperSize(const Source& source, WORD) {
    // At a start the media's id wins; elsewhere the page-end settings' paper size is coded, so id
    // 23 gives 33.
    if (const GMedia* media = source.StartMedia())
        return PaperSizeCode(static_cast<SHORT>(media->GetMediaId()));
    return Then(ValueAt(source.ValueSource(), keys::kPaperSize),
                [](WORD id) { return PaperSizeCode(static_cast<SHORT>(id)); });
}

Answer MediaMeasure(const Source& source, WORD valueId) {
    // Unlike PaperSize, this also reads a page end's settings through the document-template key
    // there.
    const GMedia* media = MediaAt(source.ByPattern(Pattern::kBodyAtStarts));
    if (!media)
        return std::nullopt;
    const GShortPair paper = media->GetPaperSize();
    const GShortPair printable = media->GetPrintableSize();
    const GShortPair origin = media->GetPrintableOrigin();
    const GShortPair trailing = media->GetTrailingMargins();
    const SHORT measures[] = {paper.x,  paper.y,    printable.x, printable.y,
                              origin.y, trailing.y, origin.x,    trailing.x};
    // The table's range keeps valueId from 60 to 67, picking one of the eight: 60 gives paper.x,
    // 62 printable.x, 64 origin.y, 67 trailing.x; a negative measure such as -5 comes out as
    // 65531.
    return static_cast<WORD>(measures[valueId - 60]);
}

Answer Rotation(const Source& source, WORD) {
    // Kept as LONG so that a media rotation and a stored orientation share one path.
    std::optional<LONG> degrees;
    if (const GMedia* media = source.StartMedia())
        degrees = media->GetRotation();
    else if (const Answer value = ValueAt(source.ValueSource(), keys::kOrientation))
        degrees = static_cast<SHORT>(*value);
    // A stored -1 reads as 65535 from ValueAt, is cast back to -1, and reports the value missing,
    // as a media rotation of -1 does.
    if (!degrees || *degrees == -1)
        return std::nullopt;
    // Degrees other than the four listed pass through unchanged.
    return Mapped(*degrees, {{0, 71}, {90, 72}, {180, 73}, {270, 74}});
}

Answer MediaType(const Source& source, WORD) {
    // A start's media names its own type; otherwise the page-end settings' text is matched, and
    // only a missing text reports the value missing, since an unknown name answers 83.
    if (const GMedia* media = source.StartMedia())
        return MediaTypeCode(media->GetMediaTypeName());
    const KvCString* text = TextAt(source.ValueSource(), keys::kMediaType);
    return text ? Answer(MediaTypeCode(*text)) : std::nullopt;
}

template <uint32_t Key>
Answer MediaTypeOfText(const Source& source, WORD) {
    // Reads only the job settings, never the body, and only at a document start, page start or
    // page end.
    const KvCString* text = TextAt(source.ByPattern(Pattern::kSettings), Key);
    return text ? Answer(MediaTypeCode(*text)) : std::nullopt;
}

Answer InputTray(const Source& source, WORD) {
    // Only a page start's body is read for the source; a document start reads the settings. For
    // example 22 gives 121 and 2 gives 126.
    return Then(ValueAt(source.ByPattern(Pattern::kBodyAtPageStart), keys::kPaperSource), TrayCode);
}

template <uint32_t Key>
Answer TrayOf(const Source& source, WORD) {
    return Then(ValueAt(source.ByPattern(Pattern::kSettings), Key), TrayCode);
}

template <uint32_t Key>
Answer PaperSizeOf(const Source& source, WORD) {
    return Then(ValueAt(source.ByPattern(Pattern::kSettings), Key),
                [](WORD id) { return PaperSizeCode(static_cast<SHORT>(id)); });
}

Answer OutputBin(const Source& source, WORD) {
    return Then(
        ValueAt(source.ByPattern(Pattern::kBodyAtDocumentStart), keys::kOutputBin), [](WORD value) {
            // Bins 13 to 24 shift by 124: 13 gives 137 and 24 gives 148.
            if (value >= 13 && value <= 24)
                return static_cast<WORD>(value + 124);
            // Bins 0 to 6 are listed; 7 to 12 and anything above 24 pass through unchanged.
            return Mapped(value,
                          {{0, 131}, {1, 132}, {2, 133}, {3, 134}, {4, 149}, {5, 135}, {6, 136}});
        });
}

Answer Duplex(const Source& source, WORD) {
    return Then(ValueAt(source.ByPattern(Pattern::kBodyAtStarts), keys::kDuplex), [](WORD value) {
        // 0 stays 0, 1 and 2 are coded, and any other value passes through unchanged.
        return Mapped(value, {{0, 0}, {1, 152}, {2, 153}});
    });
}

Answer BookletBinding(const Source& source, WORD) {
    return Then(ValueAt(source.ByPattern(Pattern::kBodyAtDocumentStart), keys::kBooklet),
                [](WORD value) {
                    return Mapped(value, {{0, 0}, {1, 161}, {2, 162}});
                });
}

Answer PagesPerSheet(const Source& source, WORD) {
    // Pages per sheet sits inside the page-layout setting; a layout without it, or no layout,
    // reports the value missing.
    return Then(
        ValueAt(source.ByPattern(Pattern::kBodyAtDocumentStart), keys::kPageLayout,
                keys::kPagesPerSheet),
        [](WORD value) {
            // One page a sheet answers 0; a count the table lacks, such as 3, passes through.
            return Mapped(value, {{1, 0}, {2, 172}, {4, 173}, {6, 174}, {9, 175}, {16, 176}});
        });
}

Answer PageOrder(const Source& source, WORD) {
    return Then(ValueAt(source.ByPattern(Pattern::kBodyAtDocumentStart), keys::kPageLayout,
                        keys::kPageOrder),
                [](WORD value) {
                    return Mapped(value, {{0, 181}, {1, 182}, {2, 183}, {3, 184}});
                });
}

Answer Stapling(const Source& source, WORD) {
    // Passed through uncoded.
    return ValueAt(source.ByPattern(Pattern::kBodyAtDocumentStart), keys::kStapling);
}

Answer StapleOption(const Source& source, WORD) {
    // The option sits inside the stapling setting; values 0 to 7 shift by 192 (0 gives 192, 7
    // gives 199), and a stored -1, 65535 as a WORD, passes through.
    return Then(ValueAt(source.ByPattern(Pattern::kBodyAtDocumentStart), keys::kStapling,
                        keys::kStapleOption),
                [](WORD value) { return value <= 7 ? static_cast<WORD>(value + 192) : value; });
}

Answer Resolution(const Source& source, WORD) {
    // Read at both starts' bodies and at a page end's settings; the value is missing unless all
    // three parts are present.
    MPersistentObject* resolution =
        Find(source.ByPattern(Pattern::kBodyAtStarts), keys::kResolution);
    const Answer x = ValueAt(resolution, keys::kResolutionX);
    const Answer y = ValueAt(resolution, keys::kResolutionY);
    const Answer third = ValueAt(resolution, keys::kBitsPerPixel);
    if (!x || !y || !third)
        return std::nullopt;
    if (*x == 300 && *y == 300 && *third == 1)
        return 201;
    if (*x == 600 && *y == 600 && *third == 1)
        return 202;
    if (*x == 600 && *y == 600 && *third == 2)
        return 204;
    // At 1200 by 1200 the third part is not compared.
    if (*x == 1200 && *y == 1200)
        return 203;
    // Any other combination answers the x resolution itself, so 600 by 600 with a third part of 4
    // gives 600.
    return *x;
}

Answer EdgeToEdge(const Source& source, WORD) {
    // Not available in the installable options, or no choice made.
    constexpr WORD kNone = 65535;
    constexpr WORD kNotAvailable = 211;
    // Availability comes from the installed options whatever the command; the setting is read only
    // when availability is present and not 65535.
    const Answer available =
        ValueAt(source.StateOrSettings(), keys::kInstalledOptions, keys::kEdgeToEdgeAvailable);
    if (!available || *available == kNone)
        return kNotAvailable;
    // A missing edge-to-edge setting reports the value missing, while a stored 65535 (that is, -1)
    // answers 211.
    return Then(ValueAt(source.ByPattern(Pattern::kBodyAtDocumentStart), keys::kEdgeToEdge),
                [](WORD value) { return value == kNone ? kNotAvailable : value; });
}

template <uint32_t Key>
Answer FlagOf(const Source& source, WORD) {
    // Read from a document start's body, otherwise from the settings, and coded by FlagCode.
    return Then(ValueAt(source.ByPattern(Pattern::kBodyAtDocumentStart), Key), FlagCode);
}

template <uint32_t Key>
Answer ValueOfKey(const Source& source, WORD) {
    // Passed through as stored.
    return ValueAt(source.ByPattern(Pattern::kBodyAtDocumentStart), Key);
}

Answer CollatedCopies(const Source& source, WORD) {
    // With a state, collation is its collate setting: 1 answers 1, and anything else, a missing
    // setting included, answers 0.
    if (source.HasState())
        return WORD(ValueAt(source.StateOrSettings(), keys::kCollate) == Answer(1) ? 1 : 0);
    // Without a state, a command other than the three answers 0 rather than missing.
    if (!source.AtDocumentOrPage())
        return 0;
    // The job settings are read here even at a start, never the body; copies compare signed, so 2
    // answers 1, while 1, 0 or a stored 65535 (read as -1) answer 0.
    const Answer copies = ValueAt(source.Settings(), keys::kDocumentCopies);
    return WORD(copies && static_cast<SHORT>(*copies) > 1 ? 1 : 0);
}

template <uint32_t Inner>
Answer OptionFlag(const Source& source, WORD) {
    // Read inside the installed-options section whatever the command; flags become 0 or 1.
    return Then(ValueAt(source.StateOrSettings(), keys::kInstalledOptions, Inner), FlagCode);
}

template <uint32_t Inner>
Answer OptionValue(const Source& source, WORD) {
    return ValueAt(source.StateOrSettings(), keys::kInstalledOptions, Inner);
}

// first and last bound an inclusive id range; get receives the id asked for, which only
// MediaMeasure uses.
struct Getter {
    WORD first;
    WORD last;
    Answer (*get)(const Source& source, WORD valueId);
};

// The ranges do not overlap, so the first match is the only one, and an id between ranges, such as
// 31, is unknown; template getters bind their key in the entry itself.
constexpr Getter kGetters[] = {
    {10, 10, OutputDriverKind},
    {30, 30, PaperSize},
    {60, 67, MediaMeasure},
    {70, 70, Rotation},
    {80, 80, MediaType},
    {81, 81, MediaTypeOfText<keys::kOtherPagesMediaType>},
    {82, 82, MediaTypeOfText<keys::kBackCoverMediaType>},
    {110, 110, InputTray},
    {111, 111, TrayOf<keys::kOtherPagesSource>},
    {112, 112, TrayOf<keys::kBackCoverSource>},
    {130, 130, OutputBin},
    {150, 150, Duplex},
    {160, 160, BookletBinding},
    {165, 165, PaperSizeOf<keys::kBookletPaper>},
    {170, 170, PagesPerSheet},
    {180, 180, PageOrder},
    {190, 190, Stapling},
    {191, 191, StapleOption},
    {200, 200, Resolution},
    {210, 210, EdgeToEdge},
    {220, 220, FlagOf<keys::kPrintOnOtherPaper>},
    {224, 224, FlagOf<keys::kScaleToFit>},
    {230, 230, ValueOfKey<keys::kScale>},
    {240, 240, ValueOfKey<keys::kCopies>},
    {245, 245, CollatedCopies},
    {250, 250, PaperSizeOf<keys::kTargetPaper>},
    {260, 260, OptionFlag<keys::kMultiloomInstalled>},
    {261, 261, OptionFlag<keys::kDuplexAvailable>},
    {262, 262, OptionValue<keys::kMemory>},
    {263, 263, OptionValue<keys::kWorkArea>},
    {264, 264, OptionFlag<keys::kPrinterCollates>},
    {265, 265, ValueOfKey<keys::kTonerSaving>},
};

} // namespace

// out is written only when a getter answers; on a missing or unknown value it keeps whatever the
// caller put there.
GExtensionValueStatus GetExtensionValue(WORD valueId, MPersistentObject* state,
                                        const GJobContext& context, WORD& out) {
    for (const Getter& getter : kGetters) {
        if (valueId < getter.first || valueId > getter.last)
            continue;
        // A fresh Source per query holds the context reference only for this call.
        const Answer answer = getter.get(Source(state, context), valueId);
        // The first matching getter decides: an empty answer reports missing, not unknown, and the
        // scan stops there.
        if (!answer)
            return kExtensionValueMissing;
        out = *answer;
        return kExtensionValueAnswered;
    }
    return kExtensionValueUnknown;
}
