/*
 * Replaces the printer's two-sided printing with two passes of one-sided sheets when the printer
 * and the media call for it. At the document start Decide weighs the configuration and the media.
 * When it engages, every page is spooled, and TreatPageStart gives each page start a tray or a
 * half turn. The pass break or the document end then calls Emit to send the pages of one parity,
 * in orders that WorkOutPassOrders derives from the first page's tray and the output bin. The
 * first page must come before any emit, because the pass orders and the blank page's settings come
 * from it.
 */
#include "filters/GManualDuplexFilter.h"

#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "kv/KvFactory.h"
#include "model/GBin.h"
#include "model/GMedia.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingRules.h"
#include "model/SettingValues.h"
#include "persist/MChildIterator.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

KV_REGISTER_CLASS(GManualDuplexFilter);

namespace {

constexpr char16_t kPageExtension[] = u".dpg";
constexpr char16_t kFontExtension[] = u".dft";

// The installed paper-handling devices of a kind in the configuration.
std::vector<GPaperHandlingDevice*> InstalledDevices(MPersistentObject* configuration, LONG kind) {
    std::vector<GPaperHandlingDevice*> devices;
    MPersistentObject* all =
        configuration ? configuration->FindByKey(keys::kPaperHandlingDevices) : nullptr;
    for (MPersistentObject* child : ChildrenOf(all)) {
        auto* device = dynamic_cast<GPaperHandlingDevice*>(child);
        if (device && device->IsInstalled() && device->GetKind() == kind)
            devices.push_back(device);
    }
    return devices;
}

// The custom paper, which the job's media of a user form is made as.
constexpr WORD kCustomPaper = 0x4000;

// The paper the duplex unit is asked to take: the media's, or for a form that stands for a
// built-in paper (printed as custom paper) that paper, as the sheet judges two-sided printing
// on it; else the sheet would offer two-sided printing that the job then drops.
WORD DuplexUnitPaper(const GMedia& media, GJobCommandBuilder* builder) {
    // Only a custom-paper media with job settings is looked up; when NamedFormPaper maps the
    // printed paper to a different paper, that paper's id is returned, otherwise the media's own
    // id.
    GState* settings = builder ? builder->GetJobSettings() : nullptr;
    if (media.GetMediaId() != kCustomPaper || !settings)
        return media.GetMediaId();
    const SHORT printed = setting_rules::PrintedPaper(setting_rules::SettingsTreeView(settings));
    const SHORT paper = setting_rules::NamedFormPaper(settings, printed);
    return paper != printed ? WORD(paper) : media.GetMediaId();
}

// Sets the value of key in the settings, adding the attribute when it is missing.
void SetValue(MPersistentObject* settings, uint32_t key, SHORT value) {
    if (!settings)
        return;
    if (GValueAttribute* attribute = FindValue(settings, key))
        attribute->SetValue(value);
    else
        settings->AddChild(new GValueAttribute(value, key));
}

} // namespace

GManualDuplexFilter::GManualDuplexFilter(WORD reinsertionTray, uint32_t key)
    : GPageSpoolFilter(kPageExtension, kFontExtension, key), reinsertionTray_(reinsertionTray) {}

GManualDuplexFilter::GManualDuplexFilter(const GManualDuplexFilter& other)
    : GPageSpoolFilter(other, kPageExtension, kFontExtension),
      reinsertionTray_(other.reinsertionTray_) {}

GManualDuplexFilter::~GManualDuplexFilter() = default;

// --- Document ---------------------------------------------------------------------------------

bool GManualDuplexFilter::Decide(GDocumentStart* command) {
    // The manual mode comes from the configuration's back-side value, and stays at the 0 that
    // VisitDocumentStart set when that value is absent; the unit flag defaults to 1. Example:
    // manual mode 1, flag 1, a media list that holds the paper, and a letterhead switch of 0. The
    // paper is listed but p is not 1, so manual duplex stays off, and with suitable media the
    // printer's own duplex stays on.
    GJobCommandBuilder* builder = command->GetJobBuilder();
    MPersistentObject* configuration = builder ? builder->GetJobConfiguration() : nullptr;
    LONG unitFlag = 1;
    if (const std::optional<SHORT> mode = ValueOf(configuration, keys::kBackSide))
        manualMode_ = *mode;
    if (const std::optional<SHORT> unit = ValueOf(configuration, keys::kDuplexUnit))
        unitFlag = *unit;
    MPersistentObject* body = command->GetBody();
    const auto* media = FindSetting<GMedia>(body, keys::kMedia);
    bool mediaOk = true;
    if (media) {
        const KvCString& type = media->GetMediaTypeName();
        mediaOk = type != KvCString("Transparency") && type != KvCString("Labels");
    }
    const GValueAttribute* duplexMedia = ValueIn(command, keys::kLetterheadSwitch);
    const SHORT p = duplexMedia ? duplexMedia->GetValue() : 0;
    MPersistentObject* list =
        configuration ? configuration->FindByKey(keys::kDuplexMedia) : nullptr;
    bool inList = false;
    const WORD paper = media ? DuplexUnitPaper(*media, builder) : 0;
    const std::vector<MPersistentObject*> listed = ChildrenOf(list);
    for (MPersistentObject* member : listed) {
        const auto* id = dynamic_cast<GValueAttribute*>(member);
        // Without media nothing counts as listed; an entry matches on its value read as a 16-bit
        // paper id.
        if (media && id && WORD(id->GetValue()) == paper)
            inList = true;
    }

    bool engage = false;
    bool oneSided = false;
    // With manual mode and the unit, a list is needed to decide anything, and an empty list
    // engages nothing. Manual mode without the unit engages for any suitable media. The unit alone
    // keeps duplex only for listed suitable media. Any other case turns duplex off.
    if (manualMode_ != 0 && unitFlag != 0) {
        if (list) {
            if (inList)
                engage = p == 1 && mediaOk;
            else if (!listed.empty())
                engage = mediaOk;
            oneSided = engage || !mediaOk;
        }
    } else if (manualMode_ != 0) {
        engage = mediaOk;
        oneSided = mediaOk;
    } else if (unitFlag == 1) {
        oneSided = list && !(inList && mediaOk);
    } else {
        oneSided = true;
    }
    // An engaged filter prints each side as a page of its own, so the printer is told one-sided as
    // well.
    if (oneSided)
        SetValue(body, keys::kDuplex, 0);
    return engage;
}

WORD GManualDuplexFilter::VisitDocumentStart(GDocumentStart* command) {
    MPersistentObject* body = command->GetBody();
    if (!body)
        return 0;
    // This is cleared before Decide so that a configuration without a back-side value does not
    // inherit the previous document's mode.
    manualMode_ = 0;
    const GValueAttribute* duplex = ValueIn(command, keys::kDuplex);
    duplexValue_ = duplex ? WORD(duplex->GetValue()) : 0;
    if (duplexValue_ == 0 || !Decide(command)) {
        Disable();
        return 0;
    }
    Enable();
    engaged_ = 1;
    pageCount_ = 0;
    compositeMode_ = 0;
    passBreakSeen_ = 0;
    // -1 keeps Emit from rewriting trays until WorkOutPassOrders finds the pass-two tray on an
    // installed input device.
    trayDeviceCode_ = -1;
    firstPageSettings_.Release();
    ForgetGatheredPage();
    if (const GValueAttribute* bin = ValueIn(command, keys::kOutputBin))
        outputBin_ = WORD(bin->GetValue());
    // Without a folder for its pages the filter cannot keep the document, which fails: sent
    // on as it comes it would print on one side.
    if (!spool_.Begin(command->GetJobBuilder(), command)) {
        engaged_ = 0;
        Disable();
        return kSpoolFailed;
    }
    return 0;
}

// t becomes 1 when an installed input device holds the pass-two tray. b is 0 when the output bin
// is not found, 1 when the bin's third value is 1, and 2 otherwise. Bit 1 of an order picks the
// parity and bit 0 reverses it. Example: manual mode 1, b 1 and t 1 give a second pass of order 1,
// odd pages backward. Because b equals t, the first pass is 1 ^ 2 = 3, even pages backward.
void GManualDuplexFilter::WorkOutPassOrders() {
    GJobCommandBuilder* builder = spool_.Builder();
    MPersistentObject* configuration = builder ? builder->GetJobConfiguration() : nullptr;
    LONG t = 0;
    for (GPaperHandlingDevice* device :
         InstalledDevices(configuration, GPaperHandlingDevice::kInputDevice)) {
        for (MPersistentObject* child : ChildrenOf(device)) {
            const auto* tray = dynamic_cast<GTray*>(child);
            if (t == 0 && tray && tray->GetTrayId() == passTwoTray_) {
                t = 1;
                trayDeviceCode_ = tray->GetDeviceCode();
            }
        }
    }
    LONG b = 0;
    for (GPaperHandlingDevice* device :
         InstalledDevices(configuration, GPaperHandlingDevice::kOutputDevice)) {
        for (MPersistentObject* child : ChildrenOf(device)) {
            const auto* bin = dynamic_cast<GBin*>(child);
            if (b == 0 && bin && bin->GetBinId() == outputBin_)
                b = bin->GetThirdValue() == 1 ? 1 : 2;
        }
    }
    if (manualMode_ == 3)
        manualMode_ = b;
    secondPassOrder_ = manualMode_ == b ? (b == 1 ? 1u : 0u) : (b == 1 ? 2u : 3u);
    firstPassOrder_ = b != t ? secondPassOrder_ ^ 3u : secondPassOrder_ ^ 2u;
}

void GManualDuplexFilter::TreatPageStart(GCommand* pageStart) {
    MPersistentObject* body = pageStart->GetBody();
    // The first page decides for the whole document: its settings are kept for a blank page, its
    // tray becomes the pass-two tray when no reinsertion tray is set, and the pass orders are
    // worked out from it.
    if (pageCount_ == 0) {
        firstPageSettings_.Assign(body ? body->CloneTree() : nullptr);
        if (const GValueAttribute* tray = ValueIn(pageStart, keys::kPaperSource))
            firstPageTray_ = WORD(tray->GetValue());
        passTwoTray_ = reinsertionTray_ != 0 ? reinsertionTray_ : firstPageTray_;
        WorkOutPassOrders();
    }
    // Pages of the second pass's parity are fed from the pass-two tray; the others print first.
    // Example: second order 1 has parity 0, so pages 1, 3 and 5 (counts 0, 2 and 4) get that tray.
    if (secondPassOrder_ / 2 == pageCount_ % 2) {
        SetValue(body, keys::kPaperSource, SHORT(passTwoTray_));
    } else if (duplexValue_ != 1) {
        if (GValueAttribute* rotation = ValueIn(pageStart, keys::kOrientation)) {
            const SHORT angle = rotation->GetValue();
            if (angle == 0 || angle == 90 || angle == 180 || angle == 270)
                rotation->SetValue(SHORT((angle + 180) % 360));
        }
    }
}

void GManualDuplexFilter::CompleteWithBlank() {
    // The blank page is built from the first page's settings, so this must run before those
    // settings are released, as both callers do. A count of 5 becomes 6, so each pass holds three
    // sheets.
    if (pageCount_ % 2 == 0)
        return;
    spool_.Pages().push_back(GPageSpool::BlankPage(static_cast<GState*>(firstPageSettings_.Get())));
    ++pageCount_;
}

void GManualDuplexFilter::Emit(uint32_t order) {
    const auto& pages = spool_.Pages();
    const size_t n = pages.size();
    std::vector<size_t> positions;
    // Example: 5 pages with order 3 give parity 1, positions 1 and 3, reversed to 3 and then 1.
    const size_t parity = order / 2; // 0: pages 1, 3, 5 ...; 1: pages 2, 4, 6 ...
    for (size_t index = parity; index < n; index += 2)
        positions.push_back(index);
    if (order % 2 == 1)
        std::reverse(positions.begin(), positions.end());
    const bool fixTrays = trayDeviceCode_ == 1 && order == secondPassOrder_;
    for (const size_t index : positions) {
        auto* page = AsCommand(pages[index].Get());
        if (fixTrays) {
            // The first page of the pass comes from the reinsertion tray, the rest from the
            // first page's.
            const WORD tray = index == parity ? passTwoTray_ : firstPageTray_;
            // The page start is found inside the spooled page, changed, and put back; a page
            // without one goes on unchanged.
            const GCountedPtr start = FindInPage(page, GPageStart::kClassId);
            if (!start.IsNull()) {
                SetValue(AsCommand(start.Get())->GetBody(), keys::kPaperSource, SHORT(tray));
                PutBackIntoPage(page, start);
            }
        }
        spool_.AppendToReplay(page);
    }
}

WORD GManualDuplexFilter::VisitPassBreak(GPassBreak* command) {
    // Without a replay composite the break is not spooled here, and the pages stay where they are.
    if (!spool_.HasReplay())
        return 0;
    CompleteWithBlank();
    firstPageSettings_.Release();
    Emit(firstPassOrder_);
    spool_.AppendToReplay(command);
    // The document end reads this flag, opens a new replay and sends only the second pass.
    passBreakSeen_ = 1;
    return 0;
}

WORD GManualDuplexFilter::VisitDocumentEnd(GDocumentEnd* command) {
    ForgetGatheredPage();
    if (!engaged_)
        return 0;
    if (passBreakSeen_) {
        spool_.NewReplay();
    } else {
        // No pass break came: the first pass goes first, in the same composite.
        CompleteWithBlank();
        Emit(firstPassOrder_);
    }
    firstPageSettings_.Release();
    Emit(secondPassOrder_);
    // Only a filter without its own reinsertion tray adds the operator message and message
    // attributes to the document end's body.
    if (reinsertionTray_ == 0) {
        if (MPersistentObject* body = command->GetBody()) {
            body->AddChild(new GValueAttribute(1, keys::kOperatorMessage));
            body->AddChild(new GStringAttribute("test", keys::kMessage));
        }
    }
    spool_.AppendToReplay(command);
    // The pages are released only after the document end is in the replay; the counters then go
    // back so that the next document starts from zero.
    spool_.ReleasePages();
    spool_.Retire();
    engaged_ = 0;
    compositeMode_ = 0;
    passBreakSeen_ = 0;
    pageCount_ = 0;
    return 0;
}

WORD GManualDuplexFilter::VisitJobAbort(GJobAbort*) {
    ResetSpool();
    engaged_ = 0;
    compositeMode_ = 0;
    return 0;
}

void GManualDuplexFilter::ResetSpool() {
    GPageSpoolFilter::ResetSpool();
    firstPageSettings_.Release();
    pageCount_ = 0;
    passBreakSeen_ = 0;
}

// --- Pages ------------------------------------------------------------------------------------

WORD GManualDuplexFilter::VisitPageStart(GPageStart* command) {
    // TreatPageStart runs before the page is opened, so the spooled start already carries its tray
    // or rotation. pageCount_ still holds the page's zero-based number here, because only the page
    // end increments it.
    TreatPageStart(command);
    if (!spool_.OpenPage(pageCount_, command)) {
        ResetSpool();
        return kSpoolFailed;
    }
    return 0;
}

WORD GManualDuplexFilter::VisitPageEnd(GPageEnd* command) {
    const bool closed = spool_.ClosePage(command);
    const GCountedPtr page = spool_.TakeStore();
    if (!closed) {
        ResetSpool();
        return kSpoolFailed;
    }
    spool_.Pages().push_back(page);
    ++pageCount_;
    // The page is already counted when registering its font file fails.
    return spool_.RegisterFontFile() ? 0 : kSpoolFailed;
}

void GManualDuplexFilter::AddWholePage(const GCountedPtr& member, GPageStart* pageStart,
                                       GPageEnd*) {
    // Whole and gathered pages get the same treatment and counting as pages spooled command by
    // command, so the pass parities hold for them too.
    TreatPageStart(pageStart);
    PutBackIntoPage(AsCommand(member.Get()), GCountedPtr(pageStart));
    spool_.Pages().push_back(member);
    ++pageCount_;
}

void GManualDuplexFilter::AddGatheredPage(const GCountedPtr& page) {
    const GCountedPtr start = FindInPage(AsCommand(page.Get()), GPageStart::kClassId);
    if (!start.IsNull()) {
        TreatPageStart(AsCommand(start.Get()));
        PutBackIntoPage(AsCommand(page.Get()), start);
    }
    spool_.Pages().push_back(page);
    ++pageCount_;
}
