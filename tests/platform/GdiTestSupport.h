// Helpers of the graphics tests: a memory context over a colour bitmap, and the pixels a
// drawing touched.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// A memory device context with a white 32-bit bitmap of the given size selected.
class MemoryCanvas {
public:
    MemoryCanvas(int width, int height, bool mono = false)
        : width_(width), height_(height), mono_(mono) {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
        old_ = SelectObject(dc_, bitmap_);
        PatBlt(dc_, 0, 0, width, height, WHITENESS);
    }
    ~MemoryCanvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    // The bitmap's pixels as they are, whatever the context's mapping and clip.
    std::vector<COLORREF> pixels() const {
        int stride = mono_ ? ((width_ + 15) / 16) * 2 : width_ * 4;
        std::vector<uint8_t> bits(static_cast<size_t>(stride) * height_);
        GetBitmapBits(bitmap_, static_cast<LONG>(bits.size()), bits.data());
        std::vector<COLORREF> out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const uint8_t* row = bits.data() + static_cast<size_t>(y) * stride;
                if (mono_)
                    out.push_back((row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0);
                else
                    out.push_back(RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]));
            }
        return out;
    }
    COLORREF at(int x, int y) const { return pixels()[static_cast<size_t>(y) * width_ + x]; }
    // How many pixels are not white, and their bounding box.
    int ink(RECT* box = nullptr, COLORREF background = 0xFFFFFF) const {
        int count = 0;
        RECT b{width_, height_, -1, -1};
        std::vector<COLORREF> all = pixels();
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (all[static_cast<size_t>(y) * width_ + x] != background) {
                    ++count;
                    b.left = std::min<LONG>(b.left, x);
                    b.top = std::min<LONG>(b.top, y);
                    b.right = std::max<LONG>(b.right, x + 1);
                    b.bottom = std::max<LONG>(b.bottom, y + 1);
                }
        if (box)
            *box = b;
        return count;
    }
    // One text row per pixel row: '#' where the colour is, '.' elsewhere.
    std::string picture(COLORREF colour, int width, int height) const {
        std::string out;
        std::vector<COLORREF> all = pixels();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                out += all[static_cast<size_t>(y) * width_ + x] == colour ? '#' : '.';
            out += '\n';
        }
        return out;
    }

private:
    int width_, height_;
    bool mono_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};
