// The reference printer's paper: the sizes its engine takes, their unprintable margins, the
// custom-size limits, the sizes the duplex unit takes, and the maps that give each size
// its operating-system paper number, its output-driver escape and its job-control name.
#include "model/GMarginPool.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MPersistentAssociation.h"
#include "reference/ReferencePrinterParts.h"

#include <memory>
#include <string>

namespace refprinter {

MAssociationList* NumberMap(uint32_t key,
                            std::initializer_list<std::pair<SHORT, MPersistentObject*>> entries) {
    auto* map = new MAssociationList;
    map->SetKey(key);
    for (const auto& [number, value] : entries)
        map->PutAssociation(new MPersistentAssociation(new GValueAttribute(number, 0), value, 0));
    return map;
}

namespace {

// Operating-system paper numbers.
constexpr WORD kNoPaperNumber = 0;
constexpr WORD kDmLetter = 1;
constexpr WORD kDmLegal = 5;
constexpr WORD kDmExecutive = 7;
constexpr WORD kDmA4 = 9;
constexpr WORD kDmA5 = 11;
constexpr WORD kDmB5 = 13;
constexpr WORD kDmEnvelope10 = 20;
constexpr WORD kDmEnvelopeDl = 27;
constexpr WORD kDmEnvelopeC5 = 28;
constexpr WORD kDmEnvelopeB5 = 34;
constexpr WORD kDmEnvelopeMonarch = 37;
constexpr WORD kDmPostcard = 43;

// Display names of the paper sizes are string resources of the UI resource library, at
// this base plus the paper id.
constexpr DWORD kPaperNameStrings = 10200;

struct Paper {
    WORD id;
    const char* name;
    ULONG width;  // micrometres
    ULONG height; // micrometres
    WORD paperNumber;
    const char* jobControlName;
    bool duplex; // the duplex unit takes it
};

// Every size the paper-id tables of the system name that an A4/Letter engine takes (up to
// 216 by 356 mm), in the order the paper lists offer them. Envelopes, post cards and A6 are
// too small or too stiff for the duplex path. The spooler's built-in forms end with paper
// number 68: a size it does not number (A6 and the double post card among them) is a form
// that printer set-up adds, and its number is the position the spooler gives that form.
constexpr Paper kPapers[] = {
    {kLetter, "Letter", 215900, 279400, kDmLetter, "LETTER", true},
    {6, "Legal", 215900, 355600, kDmLegal, "LEGAL", true},
    {8, "Executive", 184150, 266700, kDmExecutive, "EXECUTIVE", true},
    {kA4, "A4", 210000, 297000, kDmA4, "A4", true},
    {27, "A5", 148000, 210000, kDmA5, "A5", true},
    {40, "B5 (JIS)", 182000, 257000, kDmB5, "JISB5", true},
    {56, "B5 (ISO)", 176000, 250000, kNoPaperNumber, "B5", true},
    {42, "Executive (JIS)", 216000, 330000, kNoPaperNumber, "JISEXEC", true},
    {43, "16K", 197000, 273000, kNoPaperNumber, "16K", true},
    {57, "A6", 105000, 148000, kNoPaperNumber, "A6", false},
    {55, "Postcard (JIS)", 100000, 148000, kDmPostcard, "JPOSTCARD", false},
    {41, "Double Post Card", 148000, 200000, kNoPaperNumber, "JDOUBLEPOSTCARD", false},
    {13, "Envelope #10", 104775, 241300, kDmEnvelope10, "COM10", false},
    {14, "Envelope Monarch", 98425, 190500, kDmEnvelopeMonarch, "MONARCH", false},
    {15, "Envelope DL", 110000, 220000, kDmEnvelopeDl, "DL", false},
    {16, "Envelope C5", 162000, 229000, kDmEnvelopeC5, "C5", false},
    {17, "Envelope B5", 176000, 250000, kDmEnvelopeB5, "B5ENV", false},
};

// The custom-size limits: the largest and smallest sheet through the multi-purpose tray,
// and the narrower pair of the cassettes, which applies when no multi-purpose tray is
// installed. The largest is as wide as the widest size above (Executive (JIS)) and as long
// as the longest (Legal), so that every size the engine takes lies within the limits.
constexpr Paper kCustomLimits[] = {
    {kLargestCustom, "Custom (largest)", 216000, 355600, kNoPaperNumber, nullptr, false},
    {kSmallestCustom, "Custom (smallest)", 76200, 127000, kNoPaperNumber, nullptr, false},
    {kSecondLargestCustom, "Custom (largest, trays)", 216000, 355600, kNoPaperNumber, nullptr,
     false},
    {kSecondSmallestCustom, "Custom (smallest, trays)", 148000, 210000, kNoPaperNumber, nullptr,
     false},
};

// One sixth of an inch on every side, at every rotation.
constexpr ULONG kMarginMicrometres = 4233;
constexpr WORD kMarginDotsPerInch = 6; // the margin is dpi / 6 dots

constexpr LONG kRotations[] = {0, 90, 180, 270};

SHORT Dots(ULONG micrometres, WORD dpi) {
    return SHORT((uint64_t{micrometres} * dpi + 12700) / 25400);
}

GMedia* MakeMedia(const Paper& paper, LONG rotation, WORD dpi) {
    GShortPair size{Dots(paper.width, dpi), Dots(paper.height, dpi)};
    if (rotation == 90 || rotation == 270)
        size = {size.y, size.x};
    const SHORT margin = SHORT(dpi / kMarginDotsPerInch);
    const GShortPair printable{SHORT(size.x - 2 * margin), SHORT(size.y - 2 * margin)};
    return new GMedia(paper.name, size, printable, {margin, margin}, rotation, paper.id, dpi, dpi,
                      keys::kMediaEntry, 0, nullptr, nullptr);
}

} // namespace

// Decision: the media pool lives in the printer configuration (not in the settings): it is
// a description of the engine, and the output driver, the page filters and the capability
// answers all find it there. Every size is given for every resolution and rotation, so a
// look-up never depends on the orientation or quality the user chose.
GAttributeComposite* MakeMediaPool() {
    auto* pool = new GMediaPool(keys::kMediaPool);
    for (WORD dpi : kResolutionsDpi)
        for (LONG rotation : kRotations) {
            for (const Paper& paper : kPapers)
                pool->AddChild(MakeMedia(paper, rotation, dpi));
            for (const Paper& limit : kCustomLimits)
                pool->AddChild(MakeMedia(limit, rotation, dpi));
        }
    return pool;
}

MPersistentObject* MakeMarginPool() {
    GMarginEntry entry{};
    for (ULONG& margin : entry.values)
        margin = kMarginMicrometres;
    auto* pool = new GMarginPool(keys::kMarginPool);
    pool->AddEntry(&entry);
    return pool;
}

GAttributeComposite* MakeDuplexMedia() {
    auto* list = new GAttributeComposite(keys::kDuplexMedia);
    for (const Paper& paper : kPapers)
        if (paper.duplex)
            list->AddChild(Value(0, SHORT(paper.id)));
    return list;
}

GAttributeComposite* MakeOrientations() {
    auto* list = new GAttributeComposite(keys::kOrientations);
    for (LONG angle : kRotations)
        list->AddChild(Value(0, SHORT(angle)));
    return list;
}

// The driver selects a size by the paper code in its escape; the code is the media id,
// below 16384, so no size of the list counts as custom paper.
MAssociationList* MakeDriverPaperMap() {
    auto* map = NumberMap(keys::kPaperMap, {});
    for (const Paper& paper : kPapers) {
        const std::string escape = "#1B&l" + std::to_string(paper.id) + "A";
        map->PutAssociation(
            new MPersistentAssociation(new GValueAttribute(SHORT(paper.id), 0),
                                       new GSelectionString(escape.c_str(), paper.id), 0));
    }
    return map;
}

MAssociationList* MakeJobControlPaperMap() {
    auto* map = NumberMap(keys::kPaperMap, {});
    for (const Paper& paper : kPapers)
        map->PutAssociation(
            new MPersistentAssociation(new GValueAttribute(SHORT(paper.id), 0),
                                       new GSelectionString(paper.jobControlName, paper.id), 0));
    return map;
}

// Sizes without an operating-system paper number are left out: the spooler knows them as
// forms that printer set-up adds.
GResourceMappingList* MakePaperIdMap() {
    auto* map = new GResourceMappingList(keys::kPaperIdMap);
    for (const Paper& paper : kPapers)
        if (paper.paperNumber != kNoPaperNumber)
            map->AddMapping(std::make_unique<GResourceMapping>(kPaperNameStrings + paper.id,
                                                               paper.paperNumber, SHORT(paper.id)));
    return map;
}

} // namespace refprinter
