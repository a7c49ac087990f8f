/*
 * Holds eligible rectangles back as records in a doubly linked pending list, and sends them on,
 * rebuilt, in one composite when another command arrives. ApplyCommand turns a rectangle into a
 * Record through MakeRecord. OfferRecord trims it to its clip and either appends it or hands it to
 * Merge, which walks the pending list and cuts each overlapping pair into a common part and the
 * pieces around it, as MergeCode decides. Flush rebuilds each record through Rebuild and frees
 * them. count_ is kept equal to the number of pending records by Append, CutPending and Discard.
 */
#include "filters/GReducingFilter.h"

#include "graphics/GBrush.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJoint.h"
#include "graphics/GPaint.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "kv/KvFactory.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <new>
#include <optional>

KV_REGISTER_CLASS(GReducingFilter);

// A pending rectangle: its links in a List, its bounds, its clip, and its drawing attributes held
// by counted reference.
struct GReducingFilter::Record {
    Record* prev = nullptr;
    Record* next = nullptr;
    // The header's flag bits: Rebuild leaves out each attribute whose kNo bit is set and clips to
    // the page under kClippedToPage.
    WORD flags = 0;
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    // 0: clipped to the rectangle below; 1: clipped to the page.
    LONG clipKind = 1;
    LONG clipLeft = 0;
    LONG clipTop = 0;
    LONG clipRight = 0;
    LONG clipBottom = 0;
    // Copied from a clip to one rectangle and handed back to the clip that Rebuild makes.
    LONG clipRegion = 0;
    LONG clipMode = 0;
    GCountedPtr brush;
    GCountedPtr pen;
    WORD mixCode = 0;
    // The raster-operation code; mixCode is MixCode of it, and Adjust rewrites the two together.
    WORD code = 0;
    LONG kind = 0;
    GCountedPtr fillMode;
    GCountedPtr joint;
};

namespace {

constexpr KvClassId kNoPenClass = 202;
constexpr KvClassId kPatternPaintClass = 153;
constexpr KvClassId kClipToPageClass = 503;
constexpr KvClassId kClipToSingleRectangleClass = 504;
constexpr WORD kCopyMix = 13;
constexpr WORD kXorMix = 7;

// Merge codes: the bits say what becomes of the common part.
constexpr int kPaintedByNeither = 2;
constexpr int kPaintedAsCopy = 4;
constexpr int kNewKeepsWhole = 16;

// Plain bounds for the common part and the pieces of a cut.
struct Rect {
    LONG left, top, right, bottom;
};

// Apart when they only share an edge or a common part one unit wide or high.
template <class A, class B>
bool Overlap(const A& a, const B& b) {
    // Example across: a from 0 to 10 and b from 9 to 20 are apart, since 9 < 9 fails; with b from
    // 8 their common part is two units wide and they overlap.
    return a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 &&
           b.top < a.bottom - 1;
}

template <class R>
void Normalise(R& r) {
    // Append and Merge call this before any cut, since CutAround and the common part need left <=
    // right and top <= bottom.
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
}

template <class R>
Rect RectOf(const R& r) {
    return {r.left, r.top, r.right, r.bottom};
}

template <class R>
void SetRect(R& r, const Rect& to) {
    r.left = to.left;
    r.top = to.top;
    r.right = to.right;
    r.bottom = to.bottom;
}

// The parts of p outside n (n lies within p), at most four, sharing their edges with n.
int CutAround(const Rect& p, const Rect& n, Rect (&pieces)[4]) {
    // The left and right pieces run from n.top to p.bottom, the top one spans p's whole width and
    // the bottom one lies between n's sides, so no two pieces overlap. Example: p 0,0,10,10 and n
    // 2,3,5,6 give 0,3,2,10, then 5,3,10,10, then 0,0,10,3, then 2,6,5,10, which is 91 units, p's
    // 100 less n's 9. When n equals p there are none.
    int count = 0;
    if (p.left < n.left)
        pieces[count++] = {p.left, n.top, n.left, p.bottom};
    if (n.right < p.right)
        pieces[count++] = {n.right, n.top, p.right, p.bottom};
    if (p.top < n.top)
        pieces[count++] = {p.left, p.top, p.right, n.top};
    if (n.bottom < p.bottom)
        pieces[count++] = {n.left, n.bottom, n.right, p.bottom};
    return count;
}

// Null for a missing brush or paint or for any other paint class, and MergeCode then stops the
// merge.
const GColorPaint* ColorPaintOf(const GCountedPtr& brush) {
    auto* b = static_cast<GBrush*>(brush.Get());
    GPaint* paint = b ? b->GetPaint() : nullptr;
    return paint && paint->classId() == GColorPaint::kClassId ? static_cast<GColorPaint*>(paint)
                                                              : nullptr;
}

// red + green * 256 + blue * 65536; none for a paint without a colour.
std::optional<DWORD> ColorOf(const GColorPaint& paint) {
    const GColor* color = paint.GetColor();
    if (!color)
        return std::nullopt;
    GRGBColor rgb;
    color->CopyTo(rgb);
    // Example: red 0x12, green 0x34 and blue 0x56 give 0x563412; MergeCode compares these values
    // and takes 0 as black.
    return DWORD(rgb.GetRed()) | DWORD(rgb.GetGreen()) << 8 | DWORD(rgb.GetBlue()) << 16;
}

// Keeps the low 16 bits, so a coordinate outside the SHORT range wraps.
SHORT Short(LONG value) { return SHORT(value); }

// Orders the corners again, because the rebuilt rectangle and clip take their bounds as
// GShortRect.
GShortRect Ordered(LONG left, LONG top, LONG right, LONG bottom) {
    return {Short(std::min(left, right)), Short(std::min(top, bottom)),
            Short(std::max(left, right)), Short(std::max(top, bottom))};
}

} // namespace

// --- The lists -------------------------------------------------------------------------------

void GReducingFilter::List::PushBack(Record* record) {
    // The record's old links are overwritten, not unlinked, so it must not still be on another
    // list.
    record->next = nullptr;
    record->prev = tail;
    if (tail)
        tail->next = record;
    else
        head = record;
    tail = record;
}

GReducingFilter::Record* GReducingFilter::List::PopFront() {
    // Null on an empty list; the record returned is already unlinked.
    Record* record = head;
    if (record)
        Remove(record);
    return record;
}

void GReducingFilter::List::Remove(Record* record) {
    // The record must be on this list. head and tail move when it was first or last, and its links
    // are cleared so that it can join another list.
    if (record->prev)
        record->prev->next = record->next;
    else
        head = record->next;
    if (record->next)
        record->next->prev = record->prev;
    else
        tail = record->prev;
    record->prev = record->next = nullptr;
}

void GReducingFilter::List::FreeAll() {
    // Frees the records but leaves count_ as it is; Discard resets the count for the pending list.
    while (Record* record = PopFront())
        delete record;
}

// --- The element -----------------------------------------------------------------------------

GReducingFilter::GReducingFilter() = default;

GReducingFilter::GReducingFilter(uint32_t key) : GFilter(key) {}

// Copies only the element's part; the pending list and count start empty.
GReducingFilter::GReducingFilter(const GReducingFilter& other) : GFilter(other) {}

// List has no destructor, so the pending records are freed here through Discard.
GReducingFilter::~GReducingFilter() { Discard(); }

void GReducingFilter::Save(MFieldWriter out) const {
    // Only the version is written; pending records are never saved.
    out.WriteBase<GFilter>(*this).Version(kVersion);
}

void GReducingFilter::Restore(MFieldReader in) { in.ReadBase<GFilter>(*this).Version(kVersion); }

std::vector<GReducingFilter::PendingRect> GReducingFilter::GetPending() const {
    std::vector<PendingRect> pending;
    // The records' fields, in list order, which is the order in which Flush sends them.
    for (const Record* r = pending_.head; r; r = r->next)
        pending.push_back(
            {r->left, r->top, r->right, r->bottom, r->flags, r->mixCode, r->code, r->kind});
    return pending;
}

void GReducingFilter::Discard() {
    pending_.FreeAll();
    count_ = 0;
}

GReducingFilter::Record* GReducingFilter::CopyRecord(const Record& record) {
    // The copy takes the record's fields and its counted references. Its links are cleared because
    // the copied ones still point into the original's list.
    auto* copy = new (std::nothrow) Record(record);
    if (copy)
        copy->prev = copy->next = nullptr;
    return copy;
}

// --- Records ---------------------------------------------------------------------------------

bool GReducingFilter::IsEligible(GCommand* command) {
    // A rectangle qualifies only when its body is a graphic bundle with a pen of class 202, a
    // brush whose paint is not of class 153, and either no clip or a clip of class 503 or 504.
    // MakeRecord relies on this check for its static cast of the body.
    if (!command || command->classId() != GRectangleGraphic::kClassId)
        return false;
    auto* bundle = dynamic_cast<GGraphicBundle*>(command->GetBody());
    if (!bundle)
        return false;
    GPen* pen = bundle->GetPen();
    if (!pen || !pen->IsClassId(kNoPenClass))
        return false;
    GBrush* brush = bundle->GetBrush();
    GPaint* paint = brush ? brush->GetPaint() : nullptr;
    if (!paint || paint->classId() == kPatternPaintClass)
        return false;
    GClipAttribute* clip = bundle->GetClip();
    return !clip || clip->classId() == kClipToPageClass ||
           clip->classId() == kClipToSingleRectangleClass;
}

GReducingFilter::Record* GReducingFilter::MakeRecord(GRectangleGraphic& rectangle) {
    auto* bundle = static_cast<GGraphicBundle*>(rectangle.GetBody());
    GRasterOperation* operation = bundle->GetRasterOperation();
    GBrush* brush = bundle->GetBrush();
    // A rectangle without them is not held back; ApplyCommand sends it on behind what is pending.
    if (!operation || !brush)
        return nullptr;
    auto* record = new (std::nothrow) Record;
    if (!record)
        return nullptr;
    record->code = operation->GetCode();
    // Example: code 0xF0 folds to ((0x30 >> 2) | 0) + 1 = 13, a copy.
    record->mixCode = MixCode(record->code);
    record->kind = operation->GetKind();
    const GShortRect& bounds = rectangle.GetBounds();
    record->left = bounds.left;
    record->top = bounds.top;
    record->right = bounds.right;
    record->bottom = bounds.bottom;
    GClipAttribute* clip = bundle->GetClip();
    // A clip to one rectangle becomes clipKind 0 with its bounds. No clip, or a clip to the page,
    // becomes clipKind 1 with kClippedToPage, which makes OfferRecord skip the clipping.
    if (clip && clip->classId() == kClipToSingleRectangleClass) {
        const GShortRect& c = static_cast<GClipToSingleRectangle*>(clip)->GetRectangle();
        record->clipKind = 0;
        record->clipLeft = c.left;
        record->clipTop = c.top;
        record->clipRight = c.right;
        record->clipBottom = c.bottom;
        record->clipRegion = clip->GetClipRegion();
        record->clipMode = clip->GetClipMode();
    } else {
        record->clipKind = 1;
        record->flags |= kClippedToPage;
    }
    record->brush.Assign(brush);
    record->pen.Assign(bundle->GetPen());
    record->fillMode.Assign(bundle->GetFillMode());
    record->joint.Assign(bundle->GetJoint());
    // Marks each attribute the bundle lacked, so that Rebuild leaves it out.
    if (!record->pen)
        record->flags |= kNoPen;
    if (!record->fillMode)
        record->flags |= kNoFillMode;
    if (!record->joint)
        record->flags |= kNoJoint;
    return record;
}

GCommand* GReducingFilter::Rebuild(const Record& record) {
    // Built from the record alone: the pen, brush, fill mode and joint are the record's objects,
    // while the clip and raster operation are made new.
    auto* rectangle = new GRectangleGraphic(
        Ordered(record.left, record.top, record.right, record.bottom), nullptr, 0);
    auto* bundle = new GGraphicBundle;
    // Either clipKind 1 or the flag gives a clip to the page.
    if (record.clipKind == 1 || (record.flags & kClippedToPage))
        bundle->SetClip(new GClipToPage(keys::kClip));
    else
        bundle->SetClip(new GClipToSingleRectangle(
            Ordered(record.clipLeft, record.clipTop, record.clipRight, record.clipBottom),
            record.clipRegion, record.clipMode, keys::kClip));
    if (record.pen && !(record.flags & kNoPen))
        bundle->SetPen(static_cast<GPen*>(record.pen.Get()));
    if (record.brush && !(record.flags & kNoBrush))
        bundle->SetBrush(static_cast<GBrush*>(record.brush.Get()));
    if (record.fillMode && !(record.flags & kNoFillMode))
        bundle->SetFillMode(static_cast<GFillMode*>(record.fillMode.Get()));
    if (record.joint && !(record.flags & kNoJoint))
        bundle->SetJoint(static_cast<GJoint*>(record.joint.Get()));
    // Takes record.code, which Adjust may have turned into a copy.
    bundle->SetRasterOperation(new GRasterOperation(record.code, record.kind, 0));
    rectangle->SetBody(bundle);
    return rectangle;
}

// --- Pending list ----------------------------------------------------------------------------

bool GReducingFilter::Append(const Record& record) {
    // The caller keeps the record it passes; only the normalised copy joins the list and is
    // counted.
    Record* copy = CopyRecord(record);
    if (!copy)
        return false;
    Normalise(*copy);
    pending_.PushBack(copy);
    ++count_;
    return true;
}

GCommand* GReducingFilter::Flush() {
    // With nothing pending this answers null, and ApplyCommand then sends the command alone.
    if (pending_.Empty())
        return nullptr;
    auto* composite = new GCommandComposite;
    for (const Record* r = pending_.head; r; r = r->next)
        composite->AddChild(Rebuild(*r));
    // The records are freed once rebuilt; the composite holds the rebuilt commands.
    Discard();
    return composite;
}

GReducingFilter::Offer GReducingFilter::OfferRecord(Record* record) {
    // The record is taken over on every path: it is deleted here, deleted after its copy is
    // appended, or handed to Merge. With 1,000 records pending the rectangle is refused, and
    // ApplyCommand sends the list with the command behind it.
    if (count_ >= kOfferLimit) {
        delete record;
        return Offer::kFull;
    }
    // Cut to the clip rectangle, unless clipped to the page.
    if (!(record->flags & kClippedToPage)) {
        // The rectangle is cut to its clip only when the two overlap; otherwise it stays as it is.
        // Example: 0,0,100,100 clipped to 50,50,200,200 becomes 50,50,100,100.
        const Rect clip{record->clipLeft, record->clipTop, record->clipRight, record->clipBottom};
        if (Overlap(*record, clip))
            SetRect(*record,
                    {std::max(record->left, clip.left), std::max(record->top, clip.top),
                     std::min(record->right, clip.right), std::min(record->bottom, clip.bottom)});
    }
    // The first record has nothing to merge with and is appended as it is.
    if (count_ == 0) {
        const bool appended = Append(*record);
        delete record;
        return appended ? Offer::kAccepted : Offer::kFailed;
    }
    bool failed = false;
    if (Merge(record, failed))
        return Offer::kAccepted;
    // A stopped merge has already left the rectangle's pieces pending; a failed one means the
    // rectangle must follow the list whole.
    return failed ? Offer::kFailed : Offer::kStopped;
}

namespace {

// The merge code of a new piece over a pending record (0: the merge stops).
template <class R>
int MergeCode(const R& w, const R& p) {
    // Both brushes must be plain colour paints. The codes are 17 (kNewKeepsWhole) when W copies, 3
    // (kPaintedByNeither) for two exclusive-or rectangles of equal colour, and 5 (kPaintedAsCopy)
    // for an exclusive-or W over a copying P of colour 0. No bit test reads the 1 in each code; it
    // keeps every code nonzero.
    const GColorPaint* wPaint = ColorPaintOf(w.brush);
    const GColorPaint* pPaint = ColorPaintOf(p.brush);
    if (!wPaint || !pPaint)
        return 0;
    if (w.mixCode == kCopyMix)
        return 17;
    const std::optional<DWORD> wColor = ColorOf(*wPaint);
    const std::optional<DWORD> pColor = ColorOf(*pPaint);
    if (w.mixCode == kXorMix && p.mixCode == kXorMix && wColor && pColor && *wColor == *pColor)
        return 3;
    if (w.mixCode == kXorMix && p.mixCode == kCopyMix && pColor && *pColor == 0)
        return 5;
    return 0;
}

template <class R>
void Adjust(R& record, int code) {
    // Example: code 0x0C5A becomes 0x0CF0, whose MixCode is 13, a copy.
    if (!(code & kPaintedAsCopy))
        return;
    record.mixCode = kCopyMix;
    record.code = WORD((record.code & 0xFF00) | 0xF0);
}

} // namespace

// One pair merge: the part two records have in common and the pieces of each around it.
struct GReducingFilter::Cut {
    // common is the intersection of the two records; the piece arrays hold what CutAround leaves
    // of each record around it.
    Rect common{};
    Rect pendingPieces[4]{};
    Rect newPieces[4]{};
    int pendingCount = 0;
    int newCount = 0;
};

void GReducingFilter::AppendAll(List& records, bool& failed) {
    // Once failed is set, the records still on the list are freed without being appended.
    while (Record* r = records.PopFront()) {
        if (!failed && !Append(*r))
            failed = true;
        delete r;
    }
}

void GReducingFilter::MergeNew(Record* w, int code, const Cut& cut, List& newWork, bool& failed) {
    // No pieces means W lies within the common part, and W ends here. It is appended (made a copy
    // first by Adjust under code 5) unless neither rectangle paints the common part, in which case
    // it is dropped.
    if (cut.newCount == 0) {
        if (!(code & kPaintedByNeither)) {
            Adjust(*w, code);
            failed |= !Append(*w);
        }
        delete w;
        return;
    }
    // A copying W goes on whole, to meet the records after current; only current loses the common
    // part.
    if (code & kNewKeepsWhole) {
        newWork.PushBack(w);
        return;
    }
    // Only codes 3 and 5 reach this step: under 5 the common part is appended as a copy, under 3
    // it is left out.
    if (!(code & kPaintedByNeither)) {
        if (Record* part = CopyRecord(*w)) {
            SetRect(*part, cut.common);
            Adjust(*part, code);
            failed |= !Append(*part);
            delete part;
        } else {
            failed = true;
        }
    }
    // W's pieces around the common part go to newWork, to be compared with later pending records,
    // and W itself is freed.
    for (int i = 0; i < cut.newCount && !failed; ++i) {
        Record* piece = CopyRecord(*w);
        if (!piece) {
            failed = true;
            break;
        }
        SetRect(*piece, cut.newPieces[i]);
        newWork.PushBack(piece);
    }
    delete w;
}

GReducingFilter::Record* GReducingFilter::CutPending(Record* current, const Cut& cut, bool& removed,
                                                     bool& failed) {
    // Here current lies within the common part: it leaves both the list and the count, and the
    // record after it is answered so that the merge goes on from there.
    if (cut.pendingCount == 0) {
        Record* follower = current->next;
        removed = true;
        pending_.Remove(current);
        --count_;
        delete current;
        return follower;
    }
    // current keeps its place in the list, reshaped to its first piece. Its other pieces are
    // appended at the end of pending_, where the outer loop reaches them later.
    SetRect(*current, cut.pendingPieces[0]);
    for (int i = 1; i < cut.pendingCount && !failed; ++i) {
        Record* piece = CopyRecord(*current);
        if (!piece) {
            failed = true;
            break;
        }
        SetRect(*piece, cut.pendingPieces[i]);
        failed |= !Append(*piece);
        delete piece;
    }
    return current;
}

bool GReducingFilter::Merge(Record* record, bool& failed) {
    // work holds the pieces of the new rectangle still to be compared. Each outer pass compares
    // them with one pending record and collects what is left in newWork.
    Normalise(*record);
    List work;
    work.PushBack(record);
    bool going = true;
    Record* p = pending_.head;
    while (p && !work.Empty() && going) {
        List newWork;
        Record* current = p;
        bool pRemoved = false;
        while (Record* w = work.PopFront()) {
            // A piece that misses current, or that meets the end of the list, waits for the next
            // pass.
            if (!current || !Overlap(*w, *current)) {
                newWork.PushBack(w);
                continue;
            }
            // --- The pair merge of w with current.
            const int code = count_ >= kRecordBound ? 0 : MergeCode(*w, *current);
            if (code == 0) {
                // Every piece not yet pending goes there once, in order.
                List rest;
                while (Record* r = newWork.PopFront())
                    rest.PushBack(r);
                rest.PushBack(w);
                while (Record* r = work.PopFront())
                    rest.PushBack(r);
                AppendAll(rest, failed);
                return false;
            }
            Cut cut;
            // Example: W 0,0,10,10 over current 5,5,20,20 gives the common part 5,5,10,10. W's
            // pieces are 0,5,5,10 and 0,0,10,5; current's are 10,5,20,20 and 5,10,10,20.
            cut.common = {std::max(w->left, current->left), std::max(w->top, current->top),
                          std::min(w->right, current->right), std::min(w->bottom, current->bottom)};
            cut.pendingCount = CutAround(RectOf(*current), cut.common, cut.pendingPieces);
            cut.newCount = CutAround(RectOf(*w), cut.common, cut.newPieces);
            MergeNew(w, code, cut, newWork, failed);
            bool removed = false;
            // Shows whether the record removed was p itself, which decides where the outer loop
            // goes next.
            Record* const was = current;
            current = CutPending(current, cut, removed, failed);
            if (removed && was == p)
                pRemoved = true;
            if (failed) {
                // The rectangle goes on whole after what is pending: its pieces not yet
                // pending are given up rather than half kept.
                newWork.FreeAll();
                work.FreeAll();
                return false;
            }
        }
        // The pieces left from this pass become the work for the next pending record; newWork is
        // emptied so that only work links them.
        work = newWork;
        newWork.head = newWork.tail = nullptr;
        // The next pending record: the one after p, or, when p went, the first that
        // followed it and is still pending.
        p = pRemoved ? current : p->next;
    }
    // Pieces that passed every pending record are appended at the end of the list.
    AppendAll(work, failed);
    return !failed;
}

// --- The pipeline ----------------------------------------------------------------------------

GCountedPtr GReducingFilter::ApplyCommand(GCommand* command) {
    // Keeps the command referenced, and is what is returned whenever the command goes on alone.
    GCountedPtr held(command);
    if (!command)
        return held;
    if (command->classId() == GDocumentStart::kClassId) {
        // A new document drops anything still pending, unsent.
        Enable();
        Discard();
        return held;
    }
    bool withCommand = true;
    if (IsEligible(command)) {
        // A rectangle that MakeRecord cannot record, or one that is refused or fails, goes on
        // behind the flushed list.
        if (Record* record = MakeRecord(*static_cast<GRectangleGraphic*>(command))) {
            const Offer offer = OfferRecord(record);
            if (offer == Offer::kAccepted)
                return GCountedPtr(new GNoCommand(0));
            // A merge that stopped left the rectangle's pieces pending: they stand for it.
            withCommand = offer != Offer::kStopped;
        }
    }
    // Any other command first sends what is pending.
    GCommand* flushed = Flush();
    if (!flushed)
        return held;
    const GCountedPtr composite(flushed);
    // The command joins the composite as its last child, after the rebuilt rectangles.
    if (withCommand) {
        command->OwnBorrowedData();
        flushed->AddChild(command);
    }
    return composite;
}
