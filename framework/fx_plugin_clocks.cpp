// Frame step, clip restart and beat position, worked out once per frame.
#include "framework/fx_plugin.h"
#include "platform/platform.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {
constexpr double kRestartGap = 0.6;  // a longer pause between frames means the clip restarted
constexpr double kMaxStep = 0.1;     // longest frame step handed to the effect
constexpr float kDefaultTempo = 120.0f;
constexpr float kPhaseEpsilon = 1e-6f;
constexpr double kBeatsPerBar = 4.0;

float usableTempo(float bpm) { return std::isfinite(bpm) && bpm > 1.0f && bpm < 1000.0f ? bpm : kDefaultTempo; }
}  // namespace

void FxPlugin::tickClocks(FrameContext& frame) {
    const double now = clock();
    if (lastFrameTime > 0.0) {
        const double gap = now - lastFrameTime;
        frame.restarted = gap > kRestartGap;
        frame.dt = static_cast<float>(frame.restarted ? kMaxStep : gap <= 0.0 ? 0.0 : std::min(gap, kMaxStep));
    } else {
        frame.restarted = true;
        frame.dt = 0.0f;
    }
    lastFrameTime = now;

    if (std::isfinite(barPhase) && std::fabs(barPhase - lastBarPhase) > kPhaseEpsilon) {
        if (barPhase < lastBarPhase - 0.5f) bars += 1.0;
        hostBeatSeen = true;
        lastBarPhase = barPhase;
        beats = (static_cast<double>(barPhase) + bars) * kBeatsPerBar;
    } else if (!hostBeatSeen) {
        beats += static_cast<double>(usableTempo(bpm)) * frame.dt / 60.0;
    }
    frame.beats = beats;
}

}  // namespace fx
