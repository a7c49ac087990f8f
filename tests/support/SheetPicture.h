// What a printed sheet shows, read from Ghostscript's picture of it: where each page lies,
// how it stands and which number it carries. A page is found by the marks it draws on its
// printable area: a magenta square in its top left corner, from which a magenta bar runs
// along the whole top edge, and a smaller magenta square in its bottom right corner. Its
// number, in dark seven-segment digits on a white box under the bar's right end, is read
// from where the marks say it must be. Sizes of the marks are fractions of the printable
// area's shorter side (see the representative page of the host program, which draws them).
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace sheet {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    const uint8_t* At(int x, int y) const {
        return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    }
};

// A binary pixel map (P6, 8-bit levels); empty when the bytes are none.
inline Picture ReadPixelMap(const std::string& bytes) {
    Picture picture;
    size_t at = 0;
    std::vector<std::string> fields;
    while (at < bytes.size() && fields.size() < 4) {
        if (bytes[at] == '#') {
            at = bytes.find('\n', at);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
            continue;
        }
        const size_t end = bytes.find_first_of(" \t\r\n", at);
        fields.push_back(bytes.substr(at, end - at));
        at = end;
    }
    if (fields.size() != 4 || fields[0] != "P6" || fields[3] != "255")
        return picture;
    const int width = std::atoi(fields[1].c_str());
    const int height = std::atoi(fields[2].c_str());
    const size_t size = size_t(width) * size_t(height) * 3;
    if (width <= 0 || height <= 0 || at + 1 + size > bytes.size())
        return picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.assign(bytes.begin() + long(at + 1), bytes.begin() + long(at + 1 + size));
    return picture;
}

inline bool IsMagenta(const uint8_t* p) { return p[0] >= 200 && p[1] <= 60 && p[2] >= 200; }
inline bool IsDark(const uint8_t* p) { return p[0] + p[1] + p[2] < 300; }
inline bool IsBlank(const uint8_t* p) { return p[0] >= 250 && p[1] >= 250 && p[2] >= 250; }

// Where the top edge of a page lies on the sheet.
enum class Up { kTop, kLeft, kBottom, kRight };

inline const char* Name(Up up) {
    switch (up) {
    case Up::kTop:
        return "top";
    case Up::kLeft:
        return "left";
    case Up::kBottom:
        return "bottom";
    default:
        return "right";
    }
}

// A page on the sheet: the top left corner of its printable area and the sheet's vectors of
// its top edge (left to right) and of its left edge (downwards), both as long as the top
// edge, in pixels.
struct Page {
    double x = 0;
    double y = 0;
    double rightX = 0;
    double rightY = 0;
    double downX = 0;
    double downY = 0;
    Up up = Up::kTop;
    bool mirrored = false;

    // The sheet's point at (across, down) on the page, in lengths of the top edge.
    std::pair<double, double> At(double across, double down) const {
        return {x + across * rightX + down * downX, y + across * rightY + down * downY};
    }
    double Width() const { return std::hypot(rightX, rightY); }
};

// Whether most of the nine pixels around the point pass the test.
template <class Test>
bool Around(const Picture& picture, std::pair<double, double> point, Test test) {
    const int cx = int(std::floor(point.first));
    const int cy = int(std::floor(point.second));
    int passing = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (picture.Contains(cx + dx, cy + dy) && test(picture.At(cx + dx, cy + dy)))
                ++passing;
    return passing >= 5;
}

namespace detail {

struct Component {
    int left = 0;
    int top = 0;
    int right = 0; // inclusive
    int bottom = 0;
    long pixels = 0;
    int label = 0;
};

// Magenta pixels joined by their sides, each a labelled component.
inline std::vector<Component> MagentaComponents(const Picture& picture, std::vector<int>& labels) {
    labels.assign(size_t(picture.width) * size_t(picture.height), 0);
    std::vector<Component> components;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (labels[size_t(y) * size_t(picture.width) + size_t(x)] ||
                !IsMagenta(picture.At(x, y)))
                continue;
            Component c{x, y, x, y, 0, int(components.size()) + 1};
            stack.push_back({x, y});
            labels[size_t(y) * size_t(picture.width) + size_t(x)] = c.label;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++c.pixels;
                c.left = std::min(c.left, px);
                c.right = std::max(c.right, px);
                c.top = std::min(c.top, py);
                c.bottom = std::max(c.bottom, py);
                const std::pair<int, int> next[] = {
                    {px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
                for (const auto& [nx, ny] : next) {
                    if (!picture.Contains(nx, ny))
                        continue;
                    int& label = labels[size_t(ny) * size_t(picture.width) + size_t(nx)];
                    if (label || !IsMagenta(picture.At(nx, ny)))
                        continue;
                    label = c.label;
                    stack.push_back({nx, ny});
                }
            }
            components.push_back(c);
        }
    return components;
}

} // namespace detail

// Every page whose top mark (corner square and bar) the sheet shows: a magenta component at
// least five times as long as it is thick.
inline std::vector<Page> FindPages(const Picture& picture) {
    std::vector<int> labels;
    const std::vector<detail::Component> components = detail::MagentaComponents(picture, labels);
    auto count = [&](const detail::Component& c, int x0, int y0, int x1, int y1) {
        long n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += labels[size_t(y) * size_t(picture.width) + size_t(x)] == c.label;
        return n;
    };
    std::vector<Page> pages;
    for (const detail::Component& c : components) {
        const int across = c.right - c.left + 1;
        const int down = c.bottom - c.top + 1;
        const bool lying = across >= down;
        const int length = lying ? across : down;
        const int thickness = lying ? down : across;
        if (length < 20 || length < 5 * thickness)
            continue;
        Page page;
        if (lying) {
            // The square's end holds more of the mark; the outer edge is the bar's full one.
            const bool squareLeft = count(c, c.left, c.top, c.left + thickness - 1, c.bottom) >
                                    count(c, c.right - thickness + 1, c.top, c.right, c.bottom);
            const bool outerTop = count(c, c.left, c.top, c.right, c.top) >
                                  count(c, c.left, c.bottom, c.right, c.bottom);
            page.x = squareLeft ? c.left : c.right + 1;
            page.y = outerTop ? c.top : c.bottom + 1;
            page.rightX = squareLeft ? length : -length;
            page.downY = outerTop ? length : -length;
            page.up = outerTop ? Up::kTop : Up::kBottom;
        } else {
            const bool squareTop = count(c, c.left, c.top, c.right, c.top + thickness - 1) >
                                   count(c, c.left, c.bottom - thickness + 1, c.right, c.bottom);
            const bool outerLeft = count(c, c.left, c.top, c.left, c.bottom) >
                                   count(c, c.right, c.top, c.right, c.bottom);
            page.y = squareTop ? c.top : c.bottom + 1;
            page.x = outerLeft ? c.left : c.right + 1;
            page.rightY = squareTop ? length : -length;
            page.downX = outerLeft ? length : -length;
            page.up = outerLeft ? Up::kLeft : Up::kRight;
        }
        // Turning keeps the turn from the top edge to the left edge; a mirror reverses it.
        page.mirrored = page.rightX * page.downY - page.rightY * page.downX < 0;
        pages.push_back(page);
    }
    return pages;
}

// The marks' unit, the printable area's shorter side, in lengths of its top edge; aspect is
// the area's height over its width.
inline double ShorterSide(double aspect) { return std::min(1.0, aspect); }

// Whether the page's bottom right mark lies in its corner.
inline bool HasBottomRightMark(const Picture& picture, const Page& page, double aspect) {
    const double quarter = ShorterSide(aspect) / 12 / 4;
    return Around(picture, page.At(1 - quarter, aspect - quarter),
                  [](const uint8_t* p) { return IsMagenta(p); });
}

// The page number the page shows in as many digits as given, or -1 where a digit reads as
// none.
inline int ReadNumber(const Picture& picture, const Page& page, double aspect, int digits) {
    constexpr unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                             0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const double shorter = ShorterSide(aspect);
    const double height = shorter / 5;
    const double width = height / 2;
    const double stroke = height / 5;
    const double bar = shorter / 12 / 4;
    const double top = bar + 2 * stroke;
    const double left = 1 - stroke - digits * (width + stroke) + stroke;
    // The middle of each segment: top, upper right, lower right, bottom, lower left, upper
    // left, middle.
    const std::pair<double, double> middles[7] = {{width / 2, stroke / 2},
                                                  {width - stroke / 2, height / 4},
                                                  {width - stroke / 2, height * 3 / 4},
                                                  {width / 2, height - stroke / 2},
                                                  {stroke / 2, height * 3 / 4},
                                                  {stroke / 2, height / 4},
                                                  {width / 2, height / 2}};
    int number = 0;
    for (int i = 0; i < digits; ++i) {
        const double x = left + i * (width + stroke);
        unsigned lit = 0;
        for (int s = 0; s < 7; ++s)
            if (Around(picture, page.At(x + middles[s].first, top + middles[s].second),
                       [](const uint8_t* p) { return IsDark(p); }))
                lit |= 1u << s;
        const unsigned char* digit = std::find(kSegments, kSegments + 10, lit);
        if (digit == kSegments + 10)
            return -1;
        number = number * 10 + int(digit - kSegments);
    }
    return number;
}

// Whether the band of the sheet along its edges holds no ink.
inline bool EdgesAreBlank(const Picture& picture, int band) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const bool edge =
                x < band || y < band || x >= picture.width - band || y >= picture.height - band;
            if (edge && !IsBlank(picture.At(x, y)))
                return false;
        }
    return true;
}

} // namespace sheet
