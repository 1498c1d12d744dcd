/*
 * Turns plain test values into plugin parameters and moves pictures between memory and PNG files.
 * rest() gives a test a still, flat starting point, over which it then sets its own rows. Writing
 * and reading both pass through flipRows, so a saved picture comes back in the row order it had.
 */
#include "tests/gl/effect_harness.h"

#include "framework/fx_plugin.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace gltest {

void TestVolumary::setColour(int row, float r, float g, float b, float a) {
    const fx::Hsv hsv = fx::hsvFromRgb(r, g, b);
    const float components[4] = {hsv.h, hsv.s, hsv.v, a};
    for (int i = 0; i < 4; ++i)
        SetFloatParameter(static_cast<FFUInt32>(firstParamOfRow(row) + i), components[i]);
}

void TestVolumary::rest() {
    set(effect::kRowScale, 1);
    set(effect::kRowDepth, 0);
    set(effect::kRowLight, 0);
    set(effect::kRowShine, 0);
    set(effect::kRowMotion, 0);
    set(effect::kRowIntro, 0);
}

namespace {

std::vector<Rgba8> flipRows(const std::vector<Rgba8>& pixels, int width, int height) {
    // Row y lands in row height - 1 - y: of 96 rows, row 0 becomes row 95.
    std::vector<Rgba8> out(pixels.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<size_t>((height - 1 - y) * width + x)] = pixels[static_cast<size_t>(y * width + x)];
    return out;
}

}  // namespace

bool writePng(const std::string& path, const Image& image) {
    const std::vector<Rgba8> topFirst = flipRows(image.pixels, image.width, image.height);
    return stbi_write_png(path.c_str(), image.width, image.height, 4, topFirst.data(), image.width * 4) != 0;
}

bool readPng(const std::string& path, Image& image) {
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes stb expand any file to RGBA, which the four-byte steps below
    // rely on.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    // A failed load leaves the caller's image as it was.
    if (!data) return false;
    std::vector<Rgba8> topFirst(static_cast<size_t>(w * h));
    for (size_t i = 0; i < topFirst.size(); ++i)
        topFirst[i] = Rgba8{data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]};
    stbi_image_free(data);
    image.width = w;
    image.height = h;
    image.pixels = flipRows(topFirst, w, h);
    return true;
}

}  // namespace gltest
