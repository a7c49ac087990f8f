/*
 * Builds the job-control text for one document as plain bytes in text_. Settings are read from the
 * document section, and lookup maps and device lists from the configuration. Each Append method
 * adds lines ending in CR LF: the header comes from AppendOpening, AppendJobSettings and
 * AppendOutputSettings, then AppendExtraLines and AppendLanguage, and the footer comes from
 * AppendFooter alone. Quoted user texts pass through Plain, so a text that is not plain becomes
 * empty quotes instead of breaking the line. The clock and the system version are read through the
 * GOSFactory instance.
 */
#include "output/jobcontrol/GZKMJobText.h"

#include "model/GMedia.h"
#include "model/GOsVersionInfo.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "output/jobcontrol/GZKM.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MChildIterator.h"
#include "winnt40/services/osfactry.h"

#include <cstdio>

namespace {

constexpr std::string_view kCrLf{"\r\n"};
constexpr std::string_view kQuote{"\""};
constexpr std::string_view kNoContext{"Context data is not available"};

// The view does not own its bytes and is valid only while the KvCString lives.
std::string_view View(const KvCString& text) { return {text.data(), text.length()}; }

// The text when it may stand between quotes, else nothing.
std::string_view Plain(const KvCString& text) {
    // A text that is not plain gives an empty view, so callers still write both quotes with
    // nothing between them.
    return GZKM::IsPlainText(text) ? View(text) : std::string_view();
}

// A missing setting gives an empty view, the same as a text that is not plain.
std::string_view Plain(const GStringAttribute* setting) {
    return setting ? Plain(setting->GetValue()) : std::string_view();
}

template <class... Numbers>
std::string Format(const char* format, Numbers... numbers) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, format, numbers...);
    // A negative snprintf result gives an empty string. The formats used here give at most 14
    // characters, for the JobAcct4 stamp.
    return std::string(text, length > 0 ? size_t(length) : 0);
}

// The local time and the local offset from universal time, in minutes, when the clock
// answers.
bool ReadClock(GTimeRecord& local, SHORT& offset) {
    GOSFactory* factory = GOSFactory::Instance();
    GTimeRecord universal{};
    // The universal time is read but thrown away; the call fails when there is no factory or the
    // factory does not answer.
    return factory && factory->GetTimeStamp(local, universal, offset);
}

// The system's version record; all zero (kind unknown) when no query answers.
GOsVersionInfo ReadVersion() {
    GOsVersionInfo version;
    // Without a factory, the version record queries the system itself.
    if (GOSFactory* factory = GOSFactory::Instance())
        factory->GetOsVersion(version);
    else
        version.Query();
    return version;
}

void ReplaceFirst(std::string& text, std::string_view placeholder, std::string_view value) {
    // Only the first occurrence is replaced: "#D/#D" with "05" becomes "05/#D".
    const size_t at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, placeholder.size(), value);
}

} // namespace

// The pointers are only held, never owned, and either one may be null.
GZKMJobText::GZKMJobText(GState* documentSection, MPersistentObject* configuration)
    : section_(documentSection), configuration_(configuration) {}

// --- Reading --------------------------------------------------------------------------------

GValueAttribute* GZKMJobText::ValueSetting(uint32_t key) const { return FindValue(section_, key); }

std::optional<SHORT> GZKMJobText::Value(uint32_t key) const { return ValueOf(section_, key); }

GStringAttribute* GZKMJobText::TextSetting(uint32_t key) const {
    return FindSetting<GStringAttribute>(section_, key);
}

// The configuration entry under mapKey must be an association list keyed by value attributes. The
// result is the selection text stored for number, or nullopt when there is no configuration, no
// list or no entry.
std::optional<std::string> GZKMJobText::MapName(uint32_t mapKey, SHORT number) const {
    auto* map = configuration_ ? dynamic_cast<MAssociationList*>(configuration_->FindByKey(mapKey))
                               : nullptr;
    if (!map)
        return std::nullopt;
    const GValueAttribute key(number, 0);
    const auto* name = dynamic_cast<const GSelectionString*>(map->ValueOfKey(&key));
    if (!name)
        return std::nullopt;
    return std::string(View(name->Text()));
}

// Takes the first optional, installed output device in configuration order; accessory.found makes
// every later device be skipped.
GZKMJobText::Accessory GZKMJobText::FindAccessory() const {
    Accessory accessory;
    ForEachChild(configuration_ ? configuration_->FindByKey(keys::kPaperHandlingDevices) : nullptr,
                 [&accessory](MPersistentObject& child) {
                     const auto* device = dynamic_cast<const GPaperHandlingDevice*>(&child);
                     if (accessory.found || !device || !device->IsOptional() ||
                         !device->IsInstalled() ||
                         device->GetKind() != GPaperHandlingDevice::kOutputDevice)
                         return;
                     accessory.model = device->GetSelectedModel();
                     accessory.found = true;
                 });
    return accessory;
}

// True when any resolution mode holds 2 bits per pixel; once found is set, later modes cannot
// clear it.
bool GZKMJobText::HasTwoBitMode() const {
    bool found = false;
    ForEachChild(configuration_ ? configuration_->FindByKey(keys::kResolutions) : nullptr,
                 [&found](MPersistentObject& mode) {
                     found = found || HoldsValue(&mode, keys::kBitsPerPixel, 2);
                 });
    return found;
}

// --- Writing --------------------------------------------------------------------------------

void GZKMJobText::AppendLine(std::initializer_list<std::string_view> pieces) {
    // The pieces are joined with no separator, and one CR LF ends the line.
    for (std::string_view piece : pieces)
        text_.append(piece);
    text_.append(kCrLf);
}

void GZKMJobText::AppendSet(std::initializer_list<std::string_view> pieces) {
    text_.append("@ZKM SET ");
    AppendLine(pieces);
}

void GZKMJobText::AppendOpening(const KvCString& jobName) {
    // The opening line is kUel followed directly by the job line, with the name quoted.
    AppendLine({kUel, "@ZKM JOB NAME=", kQuote, Plain(jobName), kQuote});
}

const char* GZKMJobText::SystemTag(const GOsVersionInfo& version) {
    switch (version.kind) {
    case 1:
        return " (DOS)";
    case 2:
    case 4:
        return " (Win3x)";
    case 3:
        return " (WFW)";
    case 5:
        // For kind 5, the high 16 bits of the build choose the tag: a high word of 8 or more gives
        // " (WinMe)", and one of 4 gives " (Win9x)".
        return WORD(version.build >> 16) > 7 ? " (WinMe)" : " (Win9x)";
    case 6:
        return " (WinNT)";
    case 7:
        return " (WinNTAS)";
    case 8:
        return " (WinNT Kernel)";
    case 9:
        return " (OS2)";
    case 10:
        return " (Win2k)";
    default:
        return " (OS n/a)";
    }
}

std::vector<std::string> GZKMJobText::CutFromTheEnd(std::string_view list, char separator,
                                                    bool keepFirst) {
    std::vector<std::string> items;
    // Items come out last first. For "a,b,c" with ',', the loop gives "c", then "b"; keepFirst
    // adds "a". With '@' and keepFirst false, "x@A@B" gives "B", then "A", and "x" is dropped.
    for (size_t at = list.rfind(separator); at != std::string_view::npos;
         at = list.rfind(separator)) {
        items.emplace_back(list.substr(at + 1));
        list = list.substr(0, at);
    }
    if (keepFirst)
        items.emplace_back(list);
    return items;
}

// --- The job's settings ---------------------------------------------------------------------

void GZKMJobText::AppendSystemComment() {
    // The context name could close the quotes and start a line of its own: only a plain one
    // goes in.
    if (const GStringAttribute* context = TextSetting(keys::kJobContext))
        AppendLine({"@ZKM COMMENT ", kQuote, Plain(context), SystemTag(ReadVersion()), kQuote});
    else
        AppendLine({"@ZKM COMMENT ", kQuote, kNoContext, kQuote});
}

void GZKMJobText::AppendAccounting() {
    // Each account setting that is present gives a JOBATTR line. The job user setting also feeds
    // the Username comment.
    const struct {
        uint32_t key;
        std::string_view name;
    } kAccounts[] = {{keys::kJobUser, "JobAcct1="},
                     {keys::kAccount2, "JobAcct2="},
                     {keys::kAccount3, "JobAcct3="}};
    for (const auto& account : kAccounts)
        if (const GStringAttribute* value = TextSetting(account.key))
            AppendLine({"@ZKM SET JOBATTR=", kQuote, account.name, Plain(value), kQuote});
    GTimeRecord local{};
    SHORT offset = 0;
    // The stamp is the local time zero-padded field by field, 14 digits when every field is in
    // range; the offset is not used here.
    if (ReadClock(local, offset))
        AppendLine({"@ZKM SET JOBATTR=", kQuote, "JobAcct4=",
                    Format("%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", int(local.year), int(local.month),
                           int(local.day), int(local.hour), int(local.minute), int(local.second)),
                    kQuote});
}

void GZKMJobText::AppendTimeStamps() {
    const GStringAttribute* assignments = TextSetting(keys::kTimeStamps);
    GTimeRecord local{};
    SHORT offset = 0;
    // Time-stamp lines need both the assignment setting and an answering clock; without either,
    // nothing is written.
    if (!assignments || !ReadClock(local, offset))
        return;
    const std::string year = Format("%4.4d", int(local.year));
    const std::string month = Format("%2.2d", int(local.month));
    const std::string day = Format("%2.2d", int(local.day));
    const std::string hour = Format("%2.2d", int(local.hour));
    const std::string minute = Format("%2.2d", int(local.minute));
    const std::string second = Format("%2.2d", int(local.second));
    // East of universal time is "+"; on it and west of it "-".
    const int away = offset > 0 ? int(offset) : -int(offset);
    // The offset is in minutes: 90 gives "+01:30", -300 gives "-05:00", and 0 gives "-00:00".
    const std::string zone = Format("%c%2.2d:%2.2d", offset > 0 ? '+' : '-', away / 60, away % 60);
    // Each assignment after an '@' is taken, last one first, and each placeholder is filled once.
    // AppendSet adds the "@ZKM SET " prefix and the line end.
    for (std::string assignment :
         CutFromTheEnd(View(assignments->GetValue()), '@', /*keepFirst=*/false)) {
        ReplaceFirst(assignment, "#D", day);
        ReplaceFirst(assignment, "#MO", month);
        ReplaceFirst(assignment, "#Y", year);
        ReplaceFirst(assignment, "#H", hour);
        ReplaceFirst(assignment, "#MN", minute);
        ReplaceFirst(assignment, "#S", second);
        ReplaceFirst(assignment, "#G", zone);
        AppendSet({assignment});
    }
}

void GZKMJobText::AppendJobSettings() {
    AppendSystemComment();
    if (const GStringAttribute* user = TextSetting(keys::kJobUser))
        AppendLine({"@ZKM COMMENT ", kQuote, "Username: ", Plain(user), kQuote});
    AppendAccounting();
    if (const GStringAttribute* message = TextSetting(keys::kMessage)) {
        // A missing operator-message flag, or one at 0, selects RDYMSG.
        const std::optional<SHORT> toOperator = Value(keys::kOperatorMessage);
        AppendLine({"@ZKM ",
                    toOperator && *toOperator != 0 ? "OPMSG DISPLAY = " : "RDYMSG DISPLAY = ",
                    kQuote, Plain(message), kQuote});
    }
    // A copy count of 1 or less writes no QTY line.
    if (const std::optional<SHORT> copies = Value(keys::kDocumentCopies); copies && *copies > 1)
        AppendSet({"QTY=", std::to_string(*copies)});
    // Free job-control text goes in as it stands, without a line end of its own.
    if (const GStringAttribute* freeText = TextSetting(keys::kFreeText))
        text_.append(View(freeText->GetValue()));
    if (const std::optional<SHORT> enhancement = Value(keys::kEnhancementLevel);
        enhancement && *enhancement >= 0) {
        static constexpr std::string_view kLevels[] = {"OFF", "LIGHT", "MEDIUM", "DARK", "ON"};
        // Levels 0 to 4 are named. 5 and above writes "RET=" with no value, and a negative level
        // writes nothing.
        AppendSet({"RET=", *enhancement < 5 ? kLevels[*enhancement] : std::string_view()});
    }
    // A missing duplex setting maps to -1, so no line is written; 1 pairs with short-edge binding
    // and 2 with long-edge.
    switch (Value(keys::kDuplex).value_or(-1)) {
    case 0:
        AppendSet({"DUPLEX=OFF"});
        break;
    case 1:
        AppendSet({"DUPLEX=ON"});
        AppendSet({"BINDING=SHORTEDGE"});
        break;
    case 2:
        AppendSet({"DUPLEX=ON"});
        AppendSet({"BINDING=LONGEDGE"});
        break;
    default:
        break;
    }
    if (const std::optional<SHORT> backSide = Value(keys::kBackSide))
        AppendSet({"PRINTONBACKSIDE=", *backSide != 0 ? "ON" : "OFF"});
    // The time-stamp lines sit between the back-side and the cleaning lines.
    AppendTimeStamps();
    if (const std::optional<SHORT> cleaning = Value(keys::kCleaning))
        AppendSet({"CLEANING=", *cleaning != 0 ? "ON" : "OFF"});
    // Toner-saving values other than 0 and 1 write nothing.
    switch (Value(keys::kTonerSaving).value_or(-1)) {
    case 0:
        AppendSet({"SKIMTONE=OFF"});
        break;
    case 1:
        AppendSet({"SKIMTONE=ON"});
        break;
    default:
        break;
    }
}

// --- Output, finishing, paper, stored jobs, resolution --------------------------------------

void GZKMJobText::AppendProcessing(SHORT bin) {
    AppendSet({"PROCESSING=OUTPUT"});
    // Bins 11 and 12 name the face for both the type line and the option line; bins 9 and 10 get
    // neither.
    if (bin == 11 || bin == 12) {
        const std::string_view face = bin == 11 ? "FACE_UP" : "FACE_DOWN";
        AppendSet({"PROCESSINGTYPE=", face});
        AppendSet({"PROCESSINGOPTION=", face});
    }
    if (GValueAttribute* booklet = ValueSetting(keys::kBookletMaker)) {
        // Any booklet value other than 1 is set back to 0 in the document section itself.
        if (booklet->GetValue() == 1) {
            AppendSet({"PROCESSINGTYPE=BOOKLET_MAKER"});
            AppendSet({"PROCESSINGOPTION=BOOKLET_MAKER"});
        } else {
            booklet->SetValue(0);
        }
    }
    if (const std::optional<SHORT> stapling = Value(keys::kStapling); stapling && *stapling != 0) {
        AppendSet({"PROCESSINGTYPE=STAPLING"});
        const std::optional<SHORT> option = Value(keys::kStapleOption);
        // Staple options 8 and 9 name one or two staples; any other option writes no option line.
        if (option == 8)
            AppendSet({"PROCESSINGOPTION=ONE_STAPLE"});
        else if (option == 9)
            AppendSet({"PROCESSINGOPTION=TWO_STAPLE"});
    }
    // The boundary line always closes the processing lines.
    AppendSet({"PROCESSINGBOUNDARY=KRAV"});
}

void GZKMJobText::AppendOutputBin(SHORT bin) {
    const Accessory accessory = FindAccessory();
    std::string name;
    switch (bin) {
    case 1:
        name = "UPPER";
        break;
    case 2:
        // Bin 2 is OPTIONALOUTBIN1 only when an installed optional output device of model 2 was
        // found, and LOWER otherwise.
        name = accessory.found && accessory.model == 2 ? "OPTIONALOUTBIN1" : "LOWER";
        break;
    case 3:
        name = accessory.model == 2 ? "OPTIONALOUTBIN7" : "OPTIONALOUTBIN2";
        break;
    case 4:
        name = "OPTIONALOUTBIN2";
        break;
    case 5:
        name = "HCO-D";
        break;
    case 6:
        name = "HCO-U";
        break;
    default:
        // Bins 30 to 59 use the bin-name map, giving an empty name on a miss. Other bins are
        // numbered by bin minus 11, so bin 13 gives OPTIONALOUTBIN2.
        if (bin >= 30 && bin <= 59)
            name = MapName(keys::kBinNameMap, bin).value_or("");
        else
            name = "OPTIONALOUTBIN" + std::to_string(int(bin) - 11);
        break;
    }
    AppendSet({"OUTBIN=", name});
}

void GZKMJobText::AppendStapler() {
    const std::optional<SHORT> stapling = Value(keys::kStapling);
    // Without a stapling setting, not even a FINISH line is written.
    if (!stapling)
        return;
    const std::optional<SHORT> option = Value(keys::kStapleOption);
    if (*stapling == 0) {
        AppendSet({"FINISH=NONE"});
        // STAPLEOPTION=NONE is skipped when the option is missing or is 7.
        if (option && *option != 7)
            AppendSet({"STAPLEOPTION=NONE"});
        return;
    }
    AppendSet({"FINISH=STAPLE"});
    static constexpr std::string_view kOptions[] = {"DEFAULT", "ONE", "ONEANGLED", "TWO",
                                                    "THREE",   "SIX", "CUSTOM"};
    // Options 0 to 6 are named; any other option writes no option line.
    if (option && *option >= 0 && *option <= 6)
        AppendSet({"STAPLEOPTION=", kOptions[*option]});
}

void GZKMJobText::AppendBinder() {
    GValueAttribute* binder = ValueSetting(keys::kBinder);
    if (!binder)
        return;
    // Binder 1 writes the three binder lines. Binder 3 writes FINISH=NONE and is reset to 0 in the
    // document section. Other values write nothing.
    if (binder->GetValue() == 1) {
        AppendSet({"FINISH=ON"});
        AppendSet({"FINISHERTYPE=THERMALBINDER"});
        AppendSet({"FINISHEROPTION=REGULARBIND"});
    } else if (binder->GetValue() == 3) {
        AppendSet({"FINISH=NONE"});
        binder->SetValue(0);
    }
}

void GZKMJobText::AppendPaper() {
    MPersistentObject* media = section_ ? section_->FindByKey(keys::kMedia) : nullptr;
    // A paper line needs both a media entry in the document section and a paper map in the
    // configuration.
    if (!media || !configuration_ ||
        !dynamic_cast<MAssociationList*>(configuration_->FindByKey(keys::kPaperMap)))
        return;
    const auto* entry = dynamic_cast<const GMedia*>(media);
    // A media entry that is not a GMedia counts as id 1, and an id with no name in the map is
    // written as CUSTOM.
    const WORD id = entry ? entry->GetMediaId() : 1;
    AppendSet({"PAPER=", MapName(keys::kPaperMap, SHORT(id)).value_or("CUSTOM")});
}

void GZKMJobText::AppendMediaType() {
    const std::optional<SHORT> type = Value(keys::kMediaTypeValue);
    const std::optional<std::string> name =
        type ? MapName(keys::kMediaTypeNames, *type) : std::nullopt;
    if (!name)
        return;
    const std::optional<SHORT> selector = Value(keys::kMediaTypeSelector);
    // The variable list is comma-separated: "A,B" with the name N gives "B=N", then "A=N". With no
    // list, the name goes to TRAY1TEMP.
    const std::optional<std::string> variables =
        selector ? MapName(keys::kMediaTypeVariables, *selector) : std::nullopt;
    if (!variables) {
        AppendSet({"TRAY1TEMP=", *name});
        return;
    }
    for (const std::string& variable : CutFromTheEnd(*variables, ',', /*keepFirst=*/true))
        AppendSet({variable, "=", *name});
}

void GZKMJobText::AppendStoredJob() {
    const std::optional<SHORT> mode = Value(keys::kJobStorage);
    // A missing or negative mode writes nothing; 0 and any mode above 4 write HOLD=OFF.
    if (!mode || *mode < 0)
        return;
    const GStringAttribute* user = TextSetting(keys::kStoredJobUser);
    // A missing, null or non-plain user name is written as "?", whereas a non-plain job name or
    // PIN is written as empty quotes.
    const std::string_view userName =
        user && !user->GetValue().isNull() && GZKM::IsPlainText(user->GetValue())
            ? View(user->GetValue())
            : std::string_view("?");
    // The stored job's name is quoted as the user name is: only a plain one goes in.
    const std::string_view jobName = Plain(TextSetting(keys::kStoredJobName));
    const std::string_view pin = Plain(TextSetting(keys::kStoredJobPin));
    const auto pinLine = [&] { AppendSet({"HOLDKEY=", kQuote, pin, kQuote}); };
    const auto nameLines = [&] {
        AppendSet({"USERNAME=", kQuote, userName, kQuote});
        AppendSet({"JOBNAME=", kQuote, jobName, kQuote});
    };
    switch (*mode) {
    case 1:
        AppendSet({"HOLD=ON"});
        AppendSet({"HOLDTYPE=PUBLIC"});
        nameLines();
        break;
    case 2:
        AppendSet({"HOLD=PROOF"});
        nameLines();
        break;
    case 3:
        AppendSet({"HOLD=STORE"});
        // Mode 3 adds the private type and the hold key only when the private flag is non-zero;
        // the name lines always follow.
        if (const std::optional<SHORT> privateJob = Value(keys::kStoredJobPrivate);
            privateJob && *privateJob != 0) {
            AppendSet({"HOLDTYPE=PRIVATE"});
            pinLine();
        }
        nameLines();
        break;
    case 4:
        AppendSet({"HOLD=ON"});
        AppendSet({"HOLDTYPE=PRIVATE"});
        pinLine();
        nameLines();
        break;
    default:
        AppendSet({"HOLD=OFF"});
        break;
    }
}

void GZKMJobText::AppendResolution() {
    MPersistentObject* resolution = section_ ? section_->FindByKey(keys::kResolution) : nullptr;
    // When the resolution entry or one of its keys is missing, the defaults are 600 dots per inch
    // and 1 bit per pixel.
    const WORD dotsPerInch = WORD(ValueOr(resolution, keys::kResolutionX, 600));
    const WORD bitsPerPixel = WORD(ValueOr(resolution, keys::kBitsPerPixel, 1));
    AppendSet({"RESOLUTION=", std::to_string(dotsPerInch)});
    const std::optional<SHORT> mask = Value(keys::kBitsPerPixelMask);
    // Mask bit 0 applies at 300 dpi and bit 1 at 600 dpi, and only at 1 bit per pixel. For
    // example, mask 2 at 600 dpi and 1 bpp writes BITSPERPIXEL=1.
    const bool masked =
        mask && bitsPerPixel == 1 &&
        (((*mask & 1) && dotsPerInch == 300) || ((*mask & 2) && dotsPerInch == 600));
    // Any 2-bit mode in the configuration writes the line whatever the mask says.
    if (HasTwoBitMode() || masked)
        AppendSet({"BITSPERPIXEL=", std::to_string(bitsPerPixel)});
}

void GZKMJobText::AppendOutputSettings() {
    const std::optional<SHORT> bin = Value(keys::kOutputBin);
    // Bins 9 to 12 take the processing lines in place of the bin, stapler and binder lines.
    if (bin && *bin >= 9 && *bin <= 12) {
        AppendProcessing(*bin);
    } else {
        if (bin)
            AppendOutputBin(*bin);
        AppendStapler();
        AppendBinder();
    }
    if (const std::optional<SHORT> protection = Value(keys::kPageProtection);
        protection && *protection >= 0) {
        static constexpr std::string_view kProtections[] = {"ON",     "AUTO",  "OFF",
                                                            "LETTER", "LEGAL", "A4"};
        // Protection 6 and above is written as AUTO; a negative or missing value writes no line.
        AppendSet({"PAGEPROTECT=", *protection < 6 ? kProtections[*protection] : "AUTO"});
    }
    AppendPaper();
    AppendMediaType();
    AppendStoredJob();
    AppendResolution();
    if (const std::optional<SHORT> edgeToEdge = Value(keys::kEdgeToEdge);
        edgeToEdge && *edgeToEdge >= 0)
        AppendSet({"EDGETOEDGE=", *edgeToEdge == 0 ? "NO" : "YES"});
}

// --- The end of the header, and the footer --------------------------------------------------

void GZKMJobText::AppendExtraLines() {
    // Each string child becomes a line of its own as it stands, and children of other types are
    // skipped. These lines appear in both the header and the footer.
    ForEachChild(section_ ? section_->FindByKey(keys::kExtraLines) : nullptr,
                 [this](MPersistentObject& child) {
                     if (const auto* line = dynamic_cast<const GStringAttribute*>(&child))
                         AppendLine({View(line->GetValue())});
                 });
}

void GZKMJobText::AppendLanguage(MPersistentObject* workingState) {
    // Without a driver there is no language to switch to: no line rather than an empty name.
    if (const GStringAttribute* language =
            FindSetting<GStringAttribute>(workingState, keys::kLanguage))
        AppendLine({"@ZKM ENTER LANGUAGE=", View(language->GetValue())});
}

void GZKMJobText::AppendFooter(const KvCString& jobName) {
    // The footer is kUel, then the extra lines again, then the end-of-job line with the same
    // quoted name as the opening, then kUel.
    text_.append(kUel);
    AppendExtraLines();
    AppendLine({"@ZKM EOJ NAME=", kQuote, Plain(jobName), kQuote});
    text_.append(kUel);
}
