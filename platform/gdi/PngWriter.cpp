// Bitmaps as PNG files, so that a person (and a test) can look at a page or a dialog. The
// file carries only the pixels: the same bitmap always gives the same bytes.
#include "platform/gdi/GdiMachine.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/OutsideFile.h"

#include <png.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace platform::gdi;

namespace {

bool failWith(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void noFlush(png_structp) {}

// libpng reports errors by long jump; nothing with a destructor lives in this frame.
bool encodeRows(std::vector<uint8_t>& out, const std::vector<uint8_t>& rgb, int width, int height,
                std::string* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return failWith(error, "out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return failWith(error, "the PNG encoder failed");
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + static_cast<size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The picture is made whole in memory and written as the host writes every file a person
// names: a picture that cannot be stored leaves the file it was to replace as it was.
bool writeBitmap(const Bitmap& bitmap, const std::string& path, std::string* error) {
    std::vector<uint8_t> rgb(static_cast<size_t>(bitmap.width) * bitmap.height * 3);
    size_t at = 0;
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            COLORREF c = bitmap.colourAt(x, y);
            rgb[at++] = GetRValue(c);
            rgb[at++] = GetGValue(c);
            rgb[at++] = GetBValue(c);
        }
    std::vector<uint8_t> encoded;
    if (!encodeRows(encoded, rgb, bitmap.width, bitmap.height, error))
        return false;
    std::string problem;
    if (!writeOutsideFile(path, encoded.data(), encoded.size(), problem))
        return failWith(error, problem);
    return true;
}

} // namespace

namespace machine {

bool writePng(HDC hdc, const std::string& path, std::string* error) {
    std::shared_ptr<Bitmap> bitmap;
    {
        std::lock_guard<std::recursive_mutex> guard(gdiLock());
        auto dc = findDc(hdc);
        if (!dc)
            return failWith(error, "not a device context");
        bitmap = std::make_shared<Bitmap>(*dc->state.bitmap);
    }
    return writeBitmap(*bitmap, path, error);
}

bool writeBitmapPng(HBITMAP handle, const std::string& path, std::string* error) {
    std::shared_ptr<Bitmap> bitmap;
    {
        std::lock_guard<std::recursive_mutex> guard(gdiLock());
        auto found = find<Bitmap>(handle, OBJ_BITMAP);
        if (!found)
            return failWith(error, "not a bitmap");
        bitmap = std::make_shared<Bitmap>(*found);
    }
    return writeBitmap(*bitmap, path, error);
}

} // namespace machine
