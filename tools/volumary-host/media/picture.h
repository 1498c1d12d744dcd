// Pictures the tool feeds to the plug-in and writes out: straight RGBA8, rows top first,
// plus the conversions at the two edges (the host hands over premultiplied colour).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vhost {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, rows top first

    bool empty() const { return width <= 0 || height <= 0; }
};

Picture blankPicture(int width, int height);

// PNG or JPEG (anything stb_image reads); false with `error` set when it cannot.
bool loadPictureFile(const std::string& path, Picture& out, std::string& error);

// `src` scaled to fit inside width × height with its aspect kept, centred on transparent.
Picture fitPicture(const Picture& src, int width, int height);

void premultiply(std::vector<uint8_t>& rgba);
void unpremultiply(std::vector<uint8_t>& rgba);

// `top` (premultiplied) over an opaque `background`, alpha set to 255.
void flattenOver(std::vector<uint8_t>& premultipliedRgba, const uint8_t background[3]);

// One line of text in DejaVu Sans Bold, white, as large as fits width × height with a margin.
// `missing`, when given, gets the letters the font has no glyph for, each once, in order.
bool drawTextPicture(const std::string& text, int width, int height, Picture& out, std::string& error,
                     std::string* missing = nullptr);

// The built-in picture: an emblem with holes and curves on transparent.
Picture drawEmblem(int width, int height);

}  // namespace vhost
