// The VQL 5 driver's page start: the page's settings and media as printer commands. Every
// page carries its orientation; duplex, media source, media type and paper go out when they
// change. Paper comes from the paper map by media id; a size the map does not know, or whose
// code marks it user-defined, is custom paper, set by size (capability bit 10), by its own
// command (bit 9), or registered against a reference size. Then the frame of the printable
// area, the cursor and the trailing margin.
//
// Sides: the page counter counts the sides a job has started; a side whose count is odd
// begins a sheet, so a simplex page always begins one, a duplex change waits for one, and a
// paper change on a duplex job begins a new sheet.
#include "output/vql/GVql5e.h"

#include "graphics/GJobCommandBuilder.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "graphics/GTransformAttribute.h"
#include "model/GCapabilities.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/DriverSettings.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentAssociation.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

namespace {

// The source number when the source map has none.
constexpr SHORT kAnySource = 7;
// The media id of the reference size that custom paper is registered against.
constexpr WORD kReferenceMediaId = 17384;
// The trailing-margin capability bits: either edge, the long edge, the short edge.
constexpr DWORD kTrailingMargins = 5;
constexpr DWORD kTrailingLongEdge = 6;
constexpr DWORD kTrailingShortEdge = 7;

// A length in dots at a resolution, in 1/720 inch (truncated).
int32_t InDecipoints(int32_t dots, int32_t resolution) { return dots * 720 / resolution; }

// The text of a map's value: a string setting or a selection string.
const KvCString* TextOf(const MPersistentObject* value) {
    if (const auto* text = dynamic_cast<const GStringAttribute*>(value))
        return &text->GetValue();
    if (const auto* selection = dynamic_cast<const GSelectionString*>(value))
        return &selection->Text();
    return nullptr;
}

bool IsOdd(SHORT counter) { return counter % 2 != 0; }

} // namespace

// The paper of a page: whether its media was looked up in the configuration's paper map,
// the map's entry for it, and whether it is custom paper (no entry, or a user-defined code).
struct GVql5e::PagePaper {
    bool byMap = false;
    const GSelectionString* entry = nullptr;
    bool custom = false;
};

WORD GVql5e::VisitPageStart(GPageStart* command) {
    if (const WORD refused = GPdlPeripheral::VisitPageStart(command))
        return refused;
    GOutputChannel* channel = GetOutputChannel();
    if (channel == nullptr)
        return GOutputChannel::kNoChannel;
    if (pageCounter_ != 0)
        if (const WORD refused = channel->EndDocument())
            return refused;
    if (const WORD refused = channel->StartDocument())
        return refused;
    LeaveVector(0, true);
    TakePageGraphicState();
    ResetTextState();

    GState* section = GetStateSection(keys::kPageTemplate);
    SHORT value = 0;
    if (ReadValue(section, keys::kPageCopies, value))
        copies_ = value;
    printModel_ = 10;
    ResetGraphicState();

    BYTE orientation = SendPageOrientation(section);
    SendSidesAndSource(section);
    const PagePaper paper = ChoosePaper(section, orientation);
    ++pageCounter_;
    Send("#1B&a0P");
    SendPaper(paper, orientation);

    Send("#1B&l0E");
    // The cursor to the dither phase of the printable origin.
    const int32_t phaseWidth = GetDitherMatrix()->GetWidth();
    const int32_t remainder = (OriginX() - 1) % phaseWidth;
    MoveTo(SHORT(phaseWidth - remainder), 14, true, true);
    Send("#1B*pR");

    SendPrintableArea(orientation, paper.custom);
    SendTrailingMargin(orientation);
    EnterPage();
    return TakePendingError();
}

// Every page carries its orientation.
BYTE GVql5e::SendPageOrientation(GState* section) {
    SHORT value = 0;
    BYTE orientation = 0;
    if (ReadValue(section, keys::kOrientation, value))
        orientation = value == 90 ? 1 : value == 180 ? 2 : value == 270 ? 3 : 0;
    orientation_ = 0xFF;
    SetOrientation(orientation);
    return orientation;
}

void GVql5e::SendSidesAndSource(GState* section) {
    SHORT value = 0;
    // A simplex page begins a sheet.
    if (duplex_ == 0 && IsOdd(pageCounter_))
        ++pageCounter_;
    // Duplex changes only where a sheet begins (flag 11 holds the negation of bit 11).
    if (HasCapability(11) && ReadValue(section, keys::kDuplex, value) && value != duplex_ &&
        (value == 0 || !IsOdd(pageCounter_))) {
        duplex_ = value;
        Send("#1B&l%fA%A0S", value == 1 ? 1 : value == 2 ? 2 : 0);
    }

    if (ReadValue(section, keys::kPaperSource, value) && value != lastSource_) {
        lastSource_ = value;
        Send("#1B&l%fA%A0H", MapSource(value));
    }
}

GVql5e::PagePaper GVql5e::ChoosePaper(GState* section, BYTE& orientation) {
    GConfiguration* configuration = GetConfiguration();
    auto* media = section ? dynamic_cast<GMedia*>(section->FindByKey(keys::kMedia)) : nullptr;
    auto* paperMap =
        configuration ? dynamic_cast<MAssociationList*>(configuration->FindByKey(keys::kPaperMap))
                      : nullptr;
    SetMedia(media);
    PagePaper chosen;
    chosen.byMap = media != nullptr && paperMap != nullptr;
    if (!chosen.byMap)
        return chosen;
    const GValueAttribute id(SHORT(media_.GetMediaId()), 0);
    chosen.entry = dynamic_cast<const GSelectionString*>(paperMap->ValueOfKey(&id));
    chosen.custom = chosen.entry == nullptr || chosen.entry->Value() >= GMedia::kFirstCustomMediaId;
    // Custom paper turned the other way round is printed as turned a quarter.
    if (HasCapability(9) && chosen.custom && orientation == 3) {
        orientation = 1;
        SetOrientation(orientation);
    }
    // A media turned otherwise than the page is made again for the page's turn, as the
    // printer's paper table gives it.
    if (GJobCommandBuilder* builder = GetJobBuilder()) {
        GMedia turned = media_;
        builder->ApplyMedia(turned, LONG(orientation) * 90);
        SetMedia(&turned);
    }
    SendMediaType(media_);
    return chosen;
}

void GVql5e::SendPaper(const PagePaper& paper, BYTE orientation) {
    if (!paper.byMap)
        return;
    const bool custom = paper.custom;
    const bool bySize = HasCapability(10) && !HasCapability(9);
    const SHORT id = SHORT(media_.GetMediaId());
    if (id != lastMediaId_) {
        lastMediaId_ = id;
        if (custom && bySize) {
            const bool across = orientation == 1 || orientation == 3;
            const GShortPair size = media_.GetPaperSize();
            Send("#1B&f%fA720*C+1-C/%A0i%fB720*D+1-D/%A0J", across ? size.y : size.x,
                 across ? size.x : size.y, XResolution(), YResolution());
        }
        if (custom)
            Send("#1B&l101A");
        else
            Send(paper.entry->Text().data());
        // New paper on a duplex job begins a new sheet.
        if (duplex_ != 0 && !IsOdd(pageCounter_))
            ++pageCounter_;
    } else if (HasCapability(9) && custom) {
        Send("#1B&l101A");
    }
    if (custom && bySize)
        SendSideMargins(media_, orientation);
    if (!HasCapability(9) && !HasCapability(10)) {
        if (custom)
            SendCustomSizeRegistration(media_);
        else
            Send("#1B&l0u0Z");
    }
}

// The edge-to-edge area, then the frame: the printable area, or for custom paper by its own
// command the paper less half an inch, in 1/720 inch rounded up.
void GVql5e::SendPrintableArea(BYTE orientation, bool custom) {
    const int32_t mediaX = UsableResolution(media_.GetXResolution());
    const int32_t mediaY = UsableResolution(media_.GetYResolution());
    if (edgeToEdge_)
        Send("#1B&a10W%fF%I2%fG%I2%fA%I1#00%fB720*D/%I2%fC720*E/%I2#1B&l0E#1B&a0L", orientation,
             printableSize_.x, printableSize_.y, mediaX, mediaY, printableOrigin_.x,
             printableOrigin_.y);

    const bool ownCommand = HasCapability(9) && custom;
    const int32_t frameWidth =
        ownCommand ? paperSize_.x - XResolution() / 2 : int32_t(printableSize_.x);
    const int32_t frameHeight =
        ownCommand ? paperSize_.y - YResolution() / 2 : int32_t(printableSize_.y);
    Send("#1B*c%fA720*C+1-C/%A0x%fB720*D+1-D/%A0Y", frameWidth, frameHeight, XResolution(),
         YResolution());
    if (ownCommand && orientation == 1)
        Send("#1B*c0T#1B&l1C#1B&l17E");
    MoveTo(0, printableOrigin_.y, true, true);
    Send("#1B*c0T");
}

void GVql5e::SendTrailingMargin(BYTE orientation) {
    const int32_t mediaX = UsableResolution(media_.GetXResolution());
    const int32_t mediaY = UsableResolution(media_.GetYResolution());
    if (const GCapabilities* capabilities = FindCapabilities()) {
        const bool either = capabilities->TestBit(kTrailingMargins);
        bool send = false;
        int32_t margin = 0;
        if ((either || capabilities->TestBit(kTrailingLongEdge)) &&
            (orientation == 1 || orientation == 3)) {
            send = true;
            margin = InDecipoints(media_.GetTrailingMargins().x, mediaX);
        } else if ((either || capabilities->TestBit(kTrailingShortEdge)) &&
                   (orientation == 0 || orientation == 2)) {
            send = true;
            margin = InDecipoints(printableOrigin_.y, mediaY);
        }
        // A printable area beyond the paper leaves no margin to state.
        if (send)
            Send("#1B&l-%fA%A0Z", std::max(margin, 0));
    }
}

void GVql5e::TakePageGraphicState() {
    TakeInitialGraphicBundle();
    // The page's transform is applied again with the page's first drawing, also when the
    // graphic state holds the same one: DVL/2 is set up anew on every page.
    GState* page = GetStateSection(keys::kPageTemplate);
    auto* transform =
        page
            ? dynamic_cast<GTransformAttribute*>(page->FindByClassId(GTransformAttribute::kClassId))
            : nullptr;
    GState* graphic = GetStateSection(keys::kGraphicBundle);
    if (transform == nullptr || graphic == nullptr)
        return;
    auto* held =
        dynamic_cast<GTransformAttribute*>(graphic->FindByClassId(GTransformAttribute::kClassId));
    if (held && held->IsSameContents(transform)) {
        held->SetFlag(1);
        return;
    }
    // The copy takes the place of the transform the section holds, whatever its key.
    auto copy = std::make_unique<GTransformAttribute>(*transform);
    if (held)
        copy->SetKey(held->Key());
    copy->SetFlag(1);
    graphic->AddChild(std::move(copy));
}

SHORT GVql5e::MapSource(SHORT source) const {
    GConfiguration* configuration = GetConfiguration();
    auto* map = configuration
                    ? dynamic_cast<MAssociationList*>(configuration->FindByKey(keys::kTrayMap))
                    : nullptr;
    if (map == nullptr)
        return kAnySource;
    const GValueAttribute key(source, 0);
    const auto* number = dynamic_cast<const GValueAttribute*>(map->ValueOfKey(&key));
    return number ? number->GetValue() : kAnySource;
}

void GVql5e::SendMediaType(const GMedia& media) {
    const KvCString& name = media.GetMediaTypeName();
    if (name.length() == 0) {
        SetupColour();
        return;
    }
    if (name == lastMediaType_)
        return;
    SetupColour();
    GConfiguration* configuration = GetConfiguration();
    auto* map = configuration
                    ? dynamic_cast<MAssociationList*>(configuration->FindByKey(keys::kMediaTypeMap))
                    : nullptr;
    if (map) {
        const std::unique_ptr<MChildIterator> entries(map->NewChildIterator());
        while (entries && entries->Advance()) {
            const auto* entry = dynamic_cast<const MPersistentAssociation*>(entries->Current());
            const auto* number =
                entry ? dynamic_cast<const GValueAttribute*>(entry->KeyObject()) : nullptr;
            const KvCString* text = entry ? TextOf(entry->ValueObject()) : nullptr;
            if (number && text && *text == name) {
                Send("#1B&l%fA%A0M", number->GetValue());
                break;
            }
        }
    } else {
        // The name as it stands: it is the user's text, no template.
        Send("#1B&n%fA%A0Wd", int32_t(name.length()) + 1);
        SendBytes(name.data(), name.length());
    }
    lastMediaType_ = name;
}

void GVql5e::SendSideMargins(const GMedia& media, BYTE orientation) {
    const int32_t expected = XResolution() / (orientation == 1 || orientation == 3 ? 5 : 4);
    const int32_t left = media.GetPrintableOrigin().x;
    const int32_t right = media.GetTrailingMargins().x;
    if (left == expected && right == expected)
        return;
    Send("#1B&a10W%fA%I2#00#00%fB%I1#00%fC%I2%fD%I2", left, orientation, media.GetPrintableSize().x,
         media.GetPaperSize().y);
}

void GVql5e::SendCustomSizeRegistration(const GMedia& media) {
    const int32_t xr = UsableResolution(media.GetXResolution());
    const int32_t yr = UsableResolution(media.GetYResolution());
    LONG rotation = media.GetRotation();
    const GMedia* reference = &media;
    GConfiguration* configuration = GetConfiguration();
    if (auto* pool = configuration
                         ? dynamic_cast<GMediaPool*>(configuration->FindByKey(keys::kMediaPool))
                         : nullptr)
        if (GMedia* found = pool->FindMedia(kReferenceMediaId, rotation, media.GetXResolution(),
                                            media.GetYResolution()))
            reference = found;
    if (HasCapability(3))
        rotation = rotation == 90 ? 270 : rotation == 270 ? 90 : rotation;

    const int32_t margin = xr / 6;
    const GShortPair paper = media.GetPaperSize();
    const GShortPair printable = media.GetPrintableSize();
    const int32_t pageWidth = InDecipoints(paper.x, xr);
    const int32_t marginWidth = InDecipoints(paper.x + margin, xr);
    const int32_t pageHeight = InDecipoints(paper.y, yr);
    const int32_t referenceWidth =
        InDecipoints(reference->GetPaperSize().x, UsableResolution(reference->GetXResolution()));
    const int32_t referenceHeight =
        InDecipoints(reference->GetPaperSize().y, UsableResolution(reference->GetYResolution()));
    auto half = [](int32_t value) { return value / 2; };
    const bool front = !IsOdd(pageCounter_);
    const bool exact = HasCapability(4);

    int32_t a = pageWidth;
    int32_t b = InDecipoints(printable.y, yr);
    int32_t c = 0;
    int32_t d = 0;
    switch (rotation) {
    case 90:
        a = pageHeight;
        b = InDecipoints(printable.x, xr);
        if (front) {
            c = exact ? 0 : half(referenceHeight - pageHeight);
            d = referenceWidth - pageWidth;
        } else {
            c = exact ? pageHeight - referenceHeight : half(pageHeight - referenceHeight);
        }
        break;
    case 180:
        if (front) {
            c = exact ? 0 : half(referenceWidth - marginWidth);
        } else {
            c = exact ? referenceWidth - marginWidth : half(marginWidth - referenceWidth);
            d = pageHeight - referenceHeight;
        }
        break;
    case 270:
        a = pageHeight;
        b = InDecipoints(printable.x, xr);
        if (front) {
            c = exact ? pageHeight - referenceHeight : half(pageHeight - referenceHeight);
        } else {
            c = exact ? 0 : half(referenceHeight - pageHeight);
            d = pageWidth - referenceWidth;
        }
        break;
    default:
        if (front) {
            c = exact ? marginWidth - referenceWidth : half(marginWidth - referenceWidth);
            d = referenceHeight - pageHeight;
        } else {
            c = exact ? 0 : half(referenceWidth - marginWidth);
        }
        break;
    }
    Send("#1B&f%fB%A0f%fA%A0G#1B&l%fC%A0u%fD%A0Z", WORD(a), WORD(b), SHORT(c), SHORT(d));
}
