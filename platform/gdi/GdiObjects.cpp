/*
 * Keeps every graphics object in one handle table, built on first use with the stock brushes,
 * pens, fonts, default palette and a 1 x 1 monochrome stock bitmap that each new device context
 * starts with. Handles come from a counter that only grows by 4, are stored in a hashed map and
 * are looked up by type, with the last entry found cached. Bitmap pixel buffers go back to a small
 * pool when a bitmap dies and are handed out again to new bitmaps of a close size. Context lookups
 * used by the drawing calls can record each call's name and arguments as text while the context is
 * recording.
 */
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace platform::gdi {

namespace {

// Graphics handles are numbers of their own range, apart from the kernel's and the
// windows' handles, so that a handle of the wrong kind is never taken for one.
constexpr uintptr_t kFirstHandle = 0x00A00000;

// The single table behind every handle; since next only grows, a removed handle is never handed
// out again.
struct Table {
    // Looked up by every call that takes a handle, so hashed rather than ordered.
    std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
    // The entry found last (the table's own, which stays where it is until erased): drawing
    // a pixel at a time asks for one context again and again.
    uintptr_t recentHandle = 0;
    // Points at the map's own value: an unordered_map keeps its elements in place across
    // rehashing, so this stays valid until that entry is erased, and removeObject clears it first.
    const std::shared_ptr<GdiObject>* recent = nullptr;
    uintptr_t next = kFirstHandle;
    // Indexed by the stock-object constant up to DC_PEN; any index that table() does not fill
    // stays null, and stockObject returns that null.
    std::array<std::shared_ptr<GdiObject>, DC_PEN + 1> stock;
    std::shared_ptr<Bitmap> stockBitmap;
};

std::shared_ptr<Brush> makeBrush(UINT style, COLORREF colour) {
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->colour = colour;
    return b;
}

std::shared_ptr<Pen> makePen(int style, COLORREF colour) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->width = 1;
    p->colour = colour;
    return p;
}

std::shared_ptr<FontObject> makeFont(const char16_t* face, LONG height, LONG weight, BYTE pitch) {
    auto f = std::make_shared<FontObject>();
    f->log.lfHeight = height;
    f->log.lfWeight = weight;
    f->log.lfCharSet = DEFAULT_CHARSET;
    f->log.lfPitchAndFamily = pitch;
    // Stops at the face's terminator or after LF_FACESIZE - 1 characters, so the last slot of the
    // face name is never written.
    for (size_t i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        f->log.lfFaceName[i] = face[i];
    return f;
}

// The twenty colours a default palette holds.
std::shared_ptr<Palette> makeDefaultPalette() {
    static const COLORREF colours[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000,
                                         0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
                                         0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00,
                                         0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    auto p = std::make_shared<Palette>();
    // COLORREF keeps red in the low byte, so each colour is split into its red, green and blue
    // parts, with the flags left 0.
    for (COLORREF c : colours)
        p->entries.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    return p;
}

Table& table() {
    static Table* t = [] {
        auto* made = new Table; // lives to the end of the process: handles may outlive statics
        auto add = [&](int index, std::shared_ptr<GdiObject> object) {
            // The stock objects take the first handles, from kFirstHandle upward in the order
            // added, and are marked stock.
            object->stock = true;
            object->handle = reinterpret_cast<HGDIOBJ>(made->next);
            made->objects[made->next] = object;
            made->next += 4;
            made->stock[index] = std::move(object);
        };
        add(WHITE_BRUSH, makeBrush(BS_SOLID, 0xFFFFFF));
        add(LTGRAY_BRUSH, makeBrush(BS_SOLID, 0xC0C0C0));
        add(GRAY_BRUSH, makeBrush(BS_SOLID, 0x808080));
        add(DKGRAY_BRUSH, makeBrush(BS_SOLID, 0x404040));
        add(BLACK_BRUSH, makeBrush(BS_SOLID, 0x000000));
        add(NULL_BRUSH, makeBrush(BS_NULL, 0));
        add(WHITE_PEN, makePen(PS_SOLID, 0xFFFFFF));
        add(BLACK_PEN, makePen(PS_SOLID, 0x000000));
        add(NULL_PEN, makePen(PS_NULL, 0));
        add(OEM_FIXED_FONT, makeFont(u"Courier New", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN));
        add(ANSI_FIXED_FONT, makeFont(u"Courier New", 13, FW_NORMAL, FIXED_PITCH | FF_MODERN));
        add(ANSI_VAR_FONT, makeFont(u"MS Sans Serif", 13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS));
        add(SYSTEM_FONT, makeFont(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS));
        add(DEVICE_DEFAULT_FONT, makeFont(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS));
        add(DEFAULT_PALETTE, makeDefaultPalette());
        add(SYSTEM_FIXED_FONT, makeFont(u"Courier New", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN));
        add(DEFAULT_GUI_FONT, makeFont(u"MS Shell Dlg", -11, FW_NORMAL, DEFAULT_PITCH));
        add(DC_BRUSH, makeBrush(BS_SOLID, 0xFFFFFF));
        add(DC_PEN, makePen(PS_SOLID, 0x000000));
        // Its one pixel is set, so colourAt reports it as white; the bitmap gets a handle but has
        // no slot in stock.
        made->stockBitmap = std::make_shared<Bitmap>(1, 1, true);
        made->stockBitmap->reportedBits = 1;
        made->stockBitmap->at(0, 0) = 1;
        made->stockBitmap->stock = true;
        made->stockBitmap->handle = reinterpret_cast<HGDIOBJ>(made->next);
        made->objects[made->next] = made->stockBitmap;
        made->next += 4;
        return made;
    }();
    return *t;
}

} // namespace

// Allocated and never freed so it can still be taken while statics are destroyed; recursive so
// that code holding it can call other functions that take it.
std::recursive_mutex& gdiLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

namespace {

// Recycles the pixel vectors of destroyed bitmaps so that new bitmaps of a close size reuse their
// memory instead of allocating.
class PixelStore {
public:
    // count pixels, copied from `from` or else all `fill`.
    std::vector<uint32_t> take(size_t count, const uint32_t* from, uint32_t fill) {
        std::vector<uint32_t> found;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // The smallest kept buffer that holds the pixels and is not far larger.
            size_t best = kept_.size();
            for (size_t i = 0; i < kept_.size(); ++i) {
                size_t capacity = kept_[i].capacity();
                if (capacity >= count && capacity <= 2 * count + 1024 &&
                    (best == kept_.size() || capacity < kept_[best].capacity()))
                    best = i;
            }
            if (best < kept_.size()) {
                bytes_ -= kept_[best].capacity() * sizeof(uint32_t);
                found = std::move(kept_[best]);
                kept_.erase(kept_.begin() + static_cast<ptrdiff_t>(best));
            }
        }
        // assign reuses the taken buffer's capacity; when none was found, found is empty and
        // allocates here, outside the lock.
        if (from)
            found.assign(from, from + count);
        else
            found.assign(count, fill);
        return found;
    }

    void give(std::vector<uint32_t>&& pixels) {
        const size_t size = pixels.capacity() * sizeof(uint32_t);
        // Buffers under 4096 bytes (1024 pixels) or over 8 MiB, half the pool's limit, are not
        // kept.
        if (size < kSmallest || size > kMostBytes / 2)
            return;
        std::lock_guard<std::mutex> guard(lock_);
        // Drops the oldest buffers first until fewer than 16 remain and the new one fits within 16
        // MiB.
        while (!kept_.empty() && (kept_.size() >= kMostBuffers || bytes_ + size > kMostBytes)) {
            bytes_ -= kept_.front().capacity() * sizeof(uint32_t);
            kept_.erase(kept_.begin());
        }
        bytes_ += size;
        kept_.push_back(std::move(pixels));
    }

private:
    static constexpr size_t kSmallest = 4096;
    static constexpr size_t kMostBytes = size_t{16} << 20;
    static constexpr size_t kMostBuffers = 16;
    std::mutex lock_;
    std::vector<std::vector<uint32_t>> kept_;
    size_t bytes_ = 0;
};

PixelStore& pixelStore() {
    static auto* store = new PixelStore; // bitmaps may outlive the statics
    return *store;
}

} // namespace

// Its pixels start at 0: black, or unset for a monochrome bitmap.
Bitmap::Bitmap(int pixelsWide, int pixelsHigh, bool monochrome)
    : width(pixelsWide), height(pixelsHigh), mono(monochrome),
      pixels(pixelStore().take(static_cast<size_t>(pixelsWide) * pixelsHigh, nullptr, 0)) {}

Bitmap::Bitmap(int pixelsWide, int pixelsHigh, bool monochrome, uint32_t fill)
    : width(pixelsWide), height(pixelsHigh), mono(monochrome),
      pixels(pixelStore().take(static_cast<size_t>(pixelsWide) * pixelsHigh, nullptr, fill)) {}

Bitmap::Bitmap(int pixelsWide, int pixelsHigh, const uint32_t* from)
    : width(pixelsWide), height(pixelsHigh), mono(false),
      pixels(pixelStore().take(static_cast<size_t>(pixelsWide) * pixelsHigh, from, 0)) {}

Bitmap::~Bitmap() {
    // The vector's reserve may fail; then the pixels are simply freed.
    try {
        pixelStore().give(std::move(pixels));
    } catch (...) {
    }
}

// In a monochrome bitmap any nonzero value is white; colour pixels are 0x00RRGGBB and RGB reorders
// them, so 0x00112233 becomes the COLORREF 0x00332211.
COLORREF Bitmap::colourAt(int x, int y) const {
    uint32_t v = at(x, y);
    if (mono)
        return v ? 0xFFFFFF : 0;
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// The object learns its own handle before being stored; handles go up by 4, so each is a multiple
// of 4 above kFirstHandle.
HGDIOBJ addObject(std::shared_ptr<GdiObject> object) {
    Table& t = table();
    uintptr_t value = t.next;
    t.next += 4;
    object->handle = reinterpret_cast<HGDIOBJ>(value);
    t.objects[value] = std::move(object);
    return reinterpret_cast<HGDIOBJ>(value);
}

// A type of 0 accepts any object, and OBJ_DC also accepts a memory context; a wrong type gives
// null but still leaves the entry cached.
std::shared_ptr<GdiObject> findObject(HGDIOBJ handle, DWORD type) {
    Table& t = table();
    const auto value = reinterpret_cast<uintptr_t>(handle);
    // A repeat of the last handle skips the hash lookup.
    if (value != t.recentHandle || !t.recent) {
        auto it = t.objects.find(value);
        if (it == t.objects.end())
            return nullptr;
        t.recentHandle = value;
        t.recent = &it->second;
    }
    const std::shared_ptr<GdiObject>& found = *t.recent;
    DWORD actual = found->type();
    if (type != 0 && actual != type && !(type == OBJ_DC && actual == OBJ_MEMDC))
        return nullptr;
    return found;
}

bool removeObject(HGDIOBJ handle) {
    Table& t = table();
    const auto value = reinterpret_cast<uintptr_t>(handle);
    // Clears the cache before erasing, since recent would otherwise point at an erased map entry.
    if (value == t.recentHandle) {
        t.recentHandle = 0;
        t.recent = nullptr;
    }
    return t.objects.erase(value) > 0;
}

std::shared_ptr<DeviceContext> findDc(HDC dc) { return find<DeviceContext>(dc, OBJ_DC); }

// Ordinary and extended pens are both Pen objects, so either type is accepted for the cast.
std::shared_ptr<Pen> findPen(HGDIOBJ handle) {
    auto object = findObject(handle);
    if (!object || (object->type() != OBJ_PEN && object->type() != OBJ_EXTPEN))
        return nullptr;
    return std::static_pointer_cast<Pen>(object);
}

std::shared_ptr<GdiObject> stockObject(int index) {
    // Out-of-range indexes give null instead of reading past the array.
    if (index < 0 || index > DC_PEN)
        return nullptr;
    return table().stock[index];
}

// A fresh context selects the stock bitmap, black pen, white brush, system font and default
// palette, and is registered, so it has a handle before being returned.
std::shared_ptr<DeviceContext> newDc(DeviceContext::Kind kind) {
    auto dc = std::make_shared<DeviceContext>();
    dc->kind = kind;
    Table& t = table();
    dc->state.bitmap = t.stockBitmap;
    dc->state.pen = std::static_pointer_cast<Pen>(t.stock[BLACK_PEN]);
    dc->state.brush = std::static_pointer_cast<Brush>(t.stock[WHITE_BRUSH]);
    dc->state.font = std::static_pointer_cast<FontObject>(t.stock[SYSTEM_FONT]);
    dc->state.palette = std::static_pointer_cast<Palette>(t.stock[DEFAULT_PALETTE]);
    addObject(dc);
    return dc;
}

// Records through record, which keeps the call only while the context is recording; an unknown
// handle sets ERROR_INVALID_HANDLE and records nothing.
std::shared_ptr<DeviceContext> dcFor(HDC hdc, const char* function, const std::string& arguments) {
    auto dc = findDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    record(*dc, function, arguments);
    return dc;
}

std::shared_ptr<DeviceContext> dcFor(HDC hdc, const char* function,
                                     std::initializer_list<long long> arguments) {
    auto dc = findDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Checks recording before formatting, so the argument text is not built for contexts that keep
    // no calls.
    if (dc->recording)
        record(*dc, function, args(arguments));
    return dc;
}

// Joins the numbers with commas: {1, -2, 3} gives "1,-2,3", and an empty list gives an empty
// string.
std::string args(std::initializer_list<long long> values) {
    std::string out;
    for (long long v : values) {
        if (!out.empty())
            out += ",";
        out += std::to_string(v);
    }
    return out;
}

void record(DeviceContext& dc, const char* function, const std::string& arguments) {
    if (dc.recording)
        dc.calls.push_back({function, arguments});
}

// A rectangle of 0, 0, 10, 20 reads "(0,0,10,20)"; a null one reads "null".
std::string describe(const RECT* rect) {
    if (!rect)
        return "null";
    std::string out = "(";
    out += args({rect->left, rect->top, rect->right, rect->bottom});
    out += ")";
    return out;
}

// Points are separated by spaces, so two points give "[1,2 3,4]"; null points or a zero count give
// "[]".
std::string describe(const POINT* points, size_t count) {
    std::string out = "[";
    for (size_t i = 0; points && i < count; ++i) {
        if (i)
            out += " ";
        out += args({points[i].x, points[i].y});
    }
    out += "]";
    return out;
}

// count is in UTF-16 units and the text is converted to UTF-8 between quotes without escaping;
// null text gives an empty quoted string.
std::string describe(LPCWSTR text, size_t count) {
    std::string out = "\"";
    if (text)
        out += Unicode::toUtf8(std::u16string_view(text, count));
    out += "\"";
    return out;
}

} // namespace platform::gdi
