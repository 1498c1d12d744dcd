// A generated 40 MiB Advanced Output preset of many screens of slices with contours and warp
// grids, the same text for every benchmark that reads one.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace bench {

// Builds one large XML preset in memory and hands every caller the same string. Slices are added
// until the text reaches the size limit, and their geometry and options follow from a running
// index alone, so every run gives identical text. The helpers append to the caller's string, so
// call order is document order.
constexpr size_t kTargetBytes = size_t(40) << 20;
constexpr int kSlicesPerScreen = 1000;

inline void appendPoint(std::string& s, double x, double y) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "<v x=\"%.6f\" y=\"%.6f\"/>\n", x, y);
    s += buf;
}

// Writes its arguments verbatim: text with XML special characters must arrive escaped, as the
// slice name does.
inline void appendParam(std::string& s, const char* name, const char* type, const std::string& def, const std::string& value) {
    s += "<Param name=\"" + std::string(name) + "\" T=\"" + type + "\" default=\"" + def + "\" value=\"" + value + "\"/>\n";
}

inline void appendSlice(std::string& s, int index) {
    // Cells of 96 x 80, 40 across and 27 down, repeating after 1080 slices: index 85 gives column
    // 5, row 2, so x = 480, y = 160. The furthest corner, 3838 x 2152, stays inside the 3840 x
    // 2160 composition.
    const double x = (index % 40) * 96.0, y = ((index / 40) % 27) * 80.0;
    const double w = 90.0 + index % 5, h = 70.0 + index % 3;
    s += "<Slice uniqueId=\"" + std::to_string(1000000 + index) + "\">\n<Params name=\"Common\">\n";
    appendParam(s, "Name", "STRING", "Layer", "Slice &amp; part " + std::to_string(index));
    appendParam(s, "Enabled", "BOOL", "1", index % 17 == 0 ? "0" : "1");
    appendParam(s, "Opacity", "DOUBLE", "1", "0.85");
    appendParam(s, "Brightness", "DOUBLE", "0", "0");
    appendParam(s, "Contrast", "DOUBLE", "0", "0");
    appendParam(s, "Flip", "INT", "0", "0");
    s += "</Params>\n<InputRect orientation=\"0\">\n";
    appendPoint(s, x, y);
    appendPoint(s, x + w, y);
    appendPoint(s, x + w, y + h);
    appendPoint(s, x, y + h);
    s += "</InputRect>\n";
    // Every third slice also gets a 32-point ellipse that touches its input rectangle's sides.
    if (index % 3 == 0) {
        s += "<InputContour closed=\"1\">\n";
        for (int i = 0; i < 32; ++i) {
            double a = i * 6.283185307179586 / 32;
            appendPoint(s, x + w / 2 + std::cos(a) * w / 2, y + h / 2 + std::sin(a) * h / 2);
        }
        s += "</InputContour>\n";
    }
    s += "<OutputRect orientation=\"0\">\n";
    appendPoint(s, x * 1.5, y * 1.5);
    appendPoint(s, (x + w) * 1.5, y * 1.5);
    appendPoint(s, (x + w) * 1.5, (y + h) * 1.5);
    appendPoint(s, x * 1.5, (y + h) * 1.5);
    s += "</OutputRect>\n<Warper><BezierWarper controlWidth=\"16\" controlHeight=\"16\"><vertices>\n";
    // Row by row, 16 x 16 points; dividing by 15 puts the last column and row exactly on the far
    // edges.
    for (int i = 0; i < 256; ++i) appendPoint(s, x + (i % 16) * w / 15, y + (i / 16) * h / 15);
    s += "</vertices></BezierWarper></Warper>\n</Slice>\n";
}

inline const std::string& presetText() {
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"AdvancedOutput\">\n"
                        "<ScreenSetup name=\"ScreenSetup\">\n"
                        "<CurrentCompositionTextureSize width=\"3840\" height=\"2160\"/>\n<screens>\n";
        // The spare 1 MiB holds the last slice's overshoot and the closing tags without
        // reallocating.
        s.reserve(kTargetBytes + (1 << 20));
        int index = 0;
        while (s.size() < kTargetBytes) {
            s += "<Screen name=\"Screen\" uniqueId=\"" + std::to_string(index) + "\">\n<layers>\n";
            // The size is checked before each slice, so the last screen may be shorter. The index
            // runs on across screens, keeping slice ids unique.
            for (int k = 0; k < kSlicesPerScreen && s.size() < kTargetBytes; ++k) appendSlice(s, index++);
            s += "</layers>\n</Screen>\n";
        }
        s += "</screens>\n</ScreenSetup>\n</XmlState>\n";
        return s;
    }();
    return text;
}

}  // namespace bench
