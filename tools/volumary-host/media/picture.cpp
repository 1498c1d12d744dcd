/*
 * Makes, loads, scales and draws RGBA8 pictures, packed four bytes to a pixel with rows top first,
 * and converts between straight and premultiplied alpha. Loaded, fitted and drawn pictures hold
 * straight alpha; fitPicture premultiplies only around its resize. drawTextPicture takes the first
 * font file it can read, decodes the UTF-8 text, shrinks the line until it fits and gathers glyph
 * coverage, which becomes the alpha of a white picture.
 */
#include "tools/volumary-host/media/picture.h"

#include "tools/volumary-host/os/os.h"

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vhost {
namespace {

// The first candidate font file that can be read, or empty.
std::vector<unsigned char> readFont(std::string& tried) {
    for (const std::string& path : fontCandidates()) {
        std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
        // A file that cannot be opened yields an empty vector, so missing and empty files are both
        // skipped and noted in `tried`.
        std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!ttf.empty()) return ttf;
        tried += (tried.empty() ? "" : ", ") + path;
    }
    return {};
}

constexpr float kTextMargin = 0.08f;     // share of each side kept clear around text
constexpr float kTextMaxHeight = 0.45f;  // share of the picture height one line may take

// UTF-8 to code points; a broken sequence becomes U+FFFD and decoding goes on.
std::vector<int> codePoints(const std::string& text) {
    std::vector<int> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the sequence length. Zero marks a byte that cannot
        // start one, and the check below also stops a sequence cut off by the end of the text.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the first byte. For C3 A9, len is 2 and the mask
        // 0x1F, leaving 3; shifting by 6 and adding 0x29 gives 0xE9.
        int cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            ok = ok && (cc >> 6) == 0x2;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // A broken sequence advances by one byte only, so valid characters right after the bad
        // byte are still decoded.
        i += ok ? len : 1;
    }
    return out;
}

// Adds up advances and kerning just as the drawing loop in drawTextPicture does. The two must
// agree, or the line would be off centre or overrun its margin.
float lineWidth(const stbtt_fontinfo& font, const std::vector<int>& cps, float scale) {
    float x = 0.0f;
    for (size_t i = 0; i < cps.size(); ++i) {
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&font, cps[i], &advance, &lsb);
        x += advance * scale;
        if (i + 1 < cps.size()) x += scale * stbtt_GetCodepointKernAdvance(&font, cps[i], cps[i + 1]);
    }
    return x;
}

}  // namespace

Picture blankPicture(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    return p;
}

bool loadPictureFile(const std::string& path, Picture& out, std::string& error) {
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb_image return RGBA whatever the file holds, so `channels` does not
    // describe the buffer.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        error = "cannot read the picture " + path + " (" + (why ? why : "unknown reason") + ")";
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}

Picture fitPicture(const Picture& src, int width, int height) {
    if (src.width == width && src.height == height) return src;
    Picture out = blankPicture(width, height);
    if (src.empty()) return out;
    // The smaller ratio lets both sides fit: 400x200 into 100x100 scales by 0.25 to 100x50, placed
    // 25 rows down.
    const double scale = std::min(static_cast<double>(width) / src.width, static_cast<double>(height) / src.height);
    // At least one pixel stays on each side: 1000x1 into 100x100 would otherwise round to a height
    // of 0.
    const int w = std::max(1, static_cast<int>(std::lround(src.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(src.height * scale)));
    // Resampled premultiplied, so transparent pixels do not bleed their colour into edges.
    std::vector<uint8_t> pre = src.rgba;
    premultiply(pre);
    std::vector<uint8_t> scaled(static_cast<size_t>(w) * h * 4);
    // Strides of 0 tell the resizer that rows are tightly packed.
    stbir_resize_uint8(pre.data(), src.width, src.height, 0, scaled.data(), w, h, 0, 4);
    unpremultiply(scaled);
    const int x0 = (width - w) / 2, y0 = (height - h) / 2;
    for (int y = 0; y < h; ++y)
        std::copy_n(scaled.begin() + static_cast<ptrdiff_t>(y) * w * 4, w * 4,
                    out.rgba.begin() + (static_cast<ptrdiff_t>(y0 + y) * width + x0) * 4);
    return out;
}

void premultiply(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        // Adding 127 rounds to nearest: colour 100 at alpha 129 gives 13027 / 255 = 51, where
        // plain division would give 50.
        for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * a + 127) / 255);
    }
}

void unpremultiply(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        // Alpha 0 has no colour to recover and would divide by zero; alpha 255 changes nothing.
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<uint8_t>(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
    }
}

// Takes premultiplied pixels, so the colour is added as it is and only the backdrop is scaled.
// Colour 100 at alpha 128 over 16 gives 100 + (16 * 127 + 127) / 255 = 108. The cap at 255 matters
// for colours brighter than their alpha allows.
void flattenOver(std::vector<uint8_t>& rgba, const uint8_t background[3]) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned rest = 255u - rgba[i + 3];
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<uint8_t>(std::min(255u, rgba[i + c] + (background[c] * rest + 127) / 255));
        rgba[i + 3] = 255;
    }
}

namespace {

std::string utf8Of(int cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Letters without a glyph in `font`, each once; blanks and controls need none.
std::string lettersWithoutGlyph(const stbtt_fontinfo& font, const std::vector<int>& cps) {
    std::string missing;
    std::vector<int> seen;
    for (int cp : cps) {
        // `seen` holds only letters already found missing, so the result lists them in order of
        // first appearance.
        if (cp <= 0x20 || std::find(seen.begin(), seen.end(), cp) != seen.end()) continue;
        // Glyph index 0 is how stb_truetype reports a character the font does not have.
        if (stbtt_FindGlyphIndex(&font, cp) != 0) continue;
        seen.push_back(cp);
        missing += utf8Of(cp);
    }
    return missing;
}

}  // namespace

bool drawTextPicture(const std::string& text, int width, int height, Picture& out, std::string& error,
                     std::string* missing) {
    std::string tried;
    // Must outlive `font`, which points into these bytes instead of copying them.
    std::vector<unsigned char> ttf = readFont(tried);
    stbtt_fontinfo font;
    if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        error = "cannot read a font (" + (tried.empty() ? std::string("the one found is broken") : "tried " + tried) +
                "); " + kFontHint;
        return false;
    }
    const std::vector<int> cps = codePoints(text);
    if (missing) *missing = lettersWithoutGlyph(font, cps);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);

    // The height sets the size first, and a line that is too wide is then shrunk. At width 1000
    // the room is 840, so a natural width of 1200 scales by 0.7. Short text is never enlarged.
    float scale = stbtt_ScaleForPixelHeight(&font, height * kTextMaxHeight);
    const float room = width * (1.0f - 2.0f * kTextMargin);
    const float natural = lineWidth(font, cps, scale);
    if (natural > room) scale *= room / natural;

    out = blankPicture(width, height);
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * height, 0);
    // descent is negative for parts below the baseline, so subtracting it gives the full line
    // height.
    const float lineHeight = (ascent - descent) * scale;
    const float baseline = (height - lineHeight) * 0.5f + ascent * scale;
    float x = (width - lineWidth(font, cps, scale)) * 0.5f;
    for (size_t i = 0; i < cps.size(); ++i) {
        int x0, y0, x1, y1;
        // The fraction of the pen position goes to the rasteriser and the whole part to `left`,
        // which keeps letter spacing even without rounding each glyph to a full pixel.
        const float shift = x - std::floor(x);
        stbtt_GetCodepointBitmapBoxSubpixel(&font, cps[i], scale, scale, shift, 0.0f, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        // A blank has an empty box and draws nothing, but still moves the pen below.
        if (gw > 0 && gh > 0) {
            std::vector<uint8_t> glyph(static_cast<size_t>(gw) * gh);
            stbtt_MakeCodepointBitmapSubpixel(&font, glyph.data(), gw, gh, gw, scale, scale, shift, 0.0f, cps[i]);
            const int left = static_cast<int>(std::floor(x)) + x0;
            const int top = static_cast<int>(std::lround(baseline)) + y0;
            for (int gy = 0; gy < gh; ++gy) {
                const int py = top + gy;
                if (py < 0 || py >= height) continue;
                for (int gx = 0; gx < gw; ++gx) {
                    const int px = left + gx;
                    if (px < 0 || px >= width) continue;
                    uint8_t& c = coverage[static_cast<size_t>(py) * width + px];
                    // Where neighbouring glyph boxes overlap, the stronger coverage wins; a plain
                    // store would let the empty corner of one box erase the letter before it.
                    c = std::max(c, glyph[static_cast<size_t>(gy) * gw + gx]);
                }
            }
        }
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&font, cps[i], &advance, &lsb);
        x += advance * scale;
        if (i + 1 < cps.size()) x += scale * stbtt_GetCodepointKernAdvance(&font, cps[i], cps[i + 1]);
    }
    for (size_t p = 0; p < coverage.size(); ++p) {
        // Every pixel is white, even where alpha is 0, so edges carry no dark fringe in straight
        // alpha.
        out.rgba[p * 4 + 0] = out.rgba[p * 4 + 1] = out.rgba[p * 4 + 2] = 255;
        out.rgba[p * 4 + 3] = coverage[p];
    }
    return true;
}

}  // namespace vhost
