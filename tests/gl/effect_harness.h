// The effect on the GL test bed: a Volumary with a fake clock, parameter setters in each row's
// own units, and PNG files of read-back pixels.
#pragma once

#include "effect/params.h"
#include "testing/gl_test_bed.h"
#include "testing/reference_volumary.h"
#include "testing/volumary_probe.h"
#include "testing/test_params.h"

#include <string>
#include <vector>

namespace gltest {

class TestVolumary : public ReferenceVolumary {
public:
    TestVolumary() : ReferenceVolumary(FxPluginConfig{effect::kParams, effect::kParamCount, [this] { return now; }}) {}

    // The frame state, through the probe.
    float& motionPhase() { return VolumaryProbe::motionPhase(*this); }
    float& shinePhase() { return VolumaryProbe::shinePhase(*this); }
    float& introTime() { return VolumaryProbe::introTime(*this); }
    const std::vector<float>& poseValues() const { return VolumaryProbe::poseValues(*this); }
    const effect::UnitBoxes& unitBoxes() const { return VolumaryProbe::unitBoxes(*this); }
    fx::GlProgram& extrusionProgram() { return VolumaryProbe::extrusionProgram(*this); }
    effect::CoverageMap& coverageMap() { return VolumaryProbe::coverageMap(*this); }
    effect::UnitLayoutBuilder& layoutBuilder() { return VolumaryProbe::layoutBuilder(*this); }

    // One host frame, `step` seconds after the previous one.
    FFResult frame(HostFrame& host, double step = 1.0 / 60.0) {
        now += step;
        return ProcessOpenGL(&host.record);
    }

    void set(int row, float value) { setRowValue(*this, row, value); }
    void setText(int row, const char* text) {
        SetTextParameter(static_cast<FFUInt32>(firstParamOfRow(row)), text);
    }
    // A colour row from red, green and blue in 0..1 (stored as hue, saturation, brightness).
    void setColour(int row, float r, float g, float b, float a = 1.0f);
    // At rest: "Scale" 1, "Depth" 0, "Light" 0, "Shine" 0, no motion, no intro.
    void rest();

    double now = 100.0;
};

// Pixels in 0..255 per channel, row 0 at the bottom.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgba8> pixels;
    const Rgba8& at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// PNG files are stored top row first, as image viewers show them.
bool writePng(const std::string& path, const Image& image);
bool readPng(const std::string& path, Image& image);

}  // namespace gltest
