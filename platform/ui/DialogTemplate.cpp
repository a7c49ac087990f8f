/*
 * Parses a binary dialog template, plain or extended, into a DialogTemplate and its items. An
 * anonymous Reader walks the bytes from front to back and keeps one failure flag that stays set
 * once raised. That lets read() issue every field read in order and check ok() only after each
 * item and at the end. Class atoms become names through classOfAtom, and each x, y, width, height
 * group becomes a RECT through unitsRect.
 */
#include "platform/ui/DialogTemplate.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Window.h"

#include <cstring>

namespace platform::ui {
namespace {

// After the first short read or failed alignment, every later call returns zeros or empty values
// and the offset no longer moves.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    size_t offset() const { return offset_; }

    template <class T>
    T read() {
        T value{};
        // offset_ never passes size_, so the subtraction cannot wrap.
        if (!ok_ || size_ - offset_ < sizeof(T)) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, data_ + offset_, sizeof(T));
        offset_ += sizeof(T);
        return value;
    }
    void align(size_t n) {
        // Rounds up to a multiple of n, which must be a power of two: offset 6 with n 4 gives (6 +
        // 3) & ~3 = 8.
        size_t aligned = (offset_ + n - 1) & ~(n - 1);
        if (aligned > size_)
            ok_ = false;
        else
            offset_ = aligned;
    }
    std::u16string text() {
        std::u16string s;
        // The terminating zero is consumed but not stored.
        for (char16_t c = read<char16_t>(); ok_ && c; c = read<char16_t>())
            s.push_back(c);
        return s;
    }
    // A text, or 0xFFFF and a number; none when the first word is 0.
    bool textOrNumber(std::u16string& text, WORD& number) {
        WORD first = read<WORD>();
        if (first == 0xFFFF) {
            number = read<WORD>();
            return true;
        }
        if (first != 0) {
            text.push_back(first);
            text += this->text();
        }
        return false;
    }
    std::vector<uint8_t> bytes(size_t n) {
        if (!ok_ || size_ - offset_ < n) {
            ok_ = false;
            return {};
        }
        std::vector<uint8_t> out(data_ + offset_, data_ + offset_ + n);
        offset_ += n;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

std::u16string classOfAtom(WORD atom) {
    switch (atom) {
    case 0x80:
        return WC_BUTTONW;
    case 0x81:
        return WC_EDITW;
    case 0x82:
        return WC_STATICW;
    case 0x83:
        return WC_LISTBOXW;
    case 0x84:
        return WC_SCROLLBARW;
    case 0x85:
        return WC_COMBOBOXW;
    default:
        return numberedName(atom);
    }
}

// x 10, y 5, cx 50, cy 14 gives {10, 5, 60, 19}.
RECT unitsRect(short x, short y, short cx, short cy) { return RECT{x, y, x + cx, y + cy}; }

} // namespace

bool DialogTemplate::read(const uint8_t* data, size_t size) {
    Reader r(data, size);
    WORD version = r.read<WORD>();
    WORD signature = r.read<WORD>();
    extended = version == 1 && signature == 0xFFFF;
    WORD count = 0;
    if (extended) {
        helpId = r.read<DWORD>();
        exStyle = r.read<DWORD>();
        style = r.read<DWORD>();
    } else {
        // A plain template has no version, signature or help id, so the reader restarts at byte 0
        // and reads the style first.
        r = Reader(data, size);
        style = r.read<DWORD>();
        exStyle = r.read<DWORD>();
    }
    count = r.read<WORD>();
    short x = r.read<short>(), y = r.read<short>(), cx = r.read<short>(), cy = r.read<short>();
    units = unitsRect(x, y, cx, cy);
    std::u16string menu;
    WORD number = 0;
    // The menu is read only to step past it, and its text or number is dropped.
    r.textOrNumber(menu, number);
    if (r.textOrNumber(className, number))
        className = classOfAtom(number);
    caption = r.text();
    if (style & DS_SETFONT) {
        hasFont = true;
        points = r.read<WORD>();
        // Only the extended form carries weight, italic and charset; a plain template leaves them
        // at their defaults.
        if (extended) {
            weight = r.read<WORD>();
            italic = r.read<BYTE>() != 0;
            charset = r.read<BYTE>();
        }
        face = r.text();
    }
    for (WORD i = 0; i < count && r.ok(); ++i) {
        // Each item starts on a four-byte boundary.
        r.align(4);
        DialogTemplateItem item;
        if (extended) {
            item.helpId = r.read<DWORD>();
            item.exStyle = r.read<DWORD>();
            item.style = r.read<DWORD>();
        } else {
            item.style = r.read<DWORD>();
            item.exStyle = r.read<DWORD>();
        }
        short ix = r.read<short>(), iy = r.read<short>(), icx = r.read<short>(),
              icy = r.read<short>();
        item.units = unitsRect(ix, iy, icx, icy);
        item.id = extended ? r.read<DWORD>() : r.read<WORD>();
        if (r.textOrNumber(item.className, number))
            item.className = classOfAtom(number);
        item.titleIsId = r.textOrNumber(item.title, item.titleId);
        // Creation data is a byte count followed by that many bytes, read from a two-byte
        // boundary; a count of zero reads nothing more.
        WORD extra = r.read<WORD>();
        if (extra) {
            r.align(2);
            item.creationData = r.bytes(extra);
        }
        // An item cut short is dropped, and the loop then ends because ok() is false.
        if (r.ok())
            items.push_back(std::move(item));
    }
    return r.ok();
}

} // namespace platform::ui
