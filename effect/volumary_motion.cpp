// Volumary's clocks and poses: the parameter side of the motion engine and the intro.
#include "effect/params.h"
#include "effect/volumary.h"

#include <cmath>

namespace effect {

void Volumary::advancePhases(const fx::FrameContext& frame) {
    const int sync = fx::wholeNumber(value(kRowBpmSync));
    if (sync >= 1)
        motionPhase = beatPhase(frame.beats, sync);
    else
        motionPhase = freePhase(motionPhase, value(kRowSpeed), frame.dt);
    shinePhase = freePhase(shinePhase, value(kRowShineSpeed), frame.dt);
}

void Volumary::advanceIntro(const fx::FrameContext& frame) {
    // Consumed on every frame, so a press during a running intro starts it over.
    const bool pressed = consumeEvent(kRowPlayIntro);
    if (pressed || (frame.restarted && value(kRowIntroOnClipStart) > 0.5f))
        introTime = 0.0f;
    else
        introTime = std::fmin(introTime + frame.dt, kIntroTimeLimit);
}

MotionInputs Volumary::motionInputs() const {
    MotionInputs in;
    in.rotateX = value(kRowRotateX);
    in.rotateY = value(kRowRotateY);
    in.rotateZ = value(kRowRotateZ);
    in.scale = value(kRowScale);
    in.motion = fx::wholeNumber(value(kRowMotion));
    in.amount = value(kRowAmount);
    in.intro = fx::wholeNumber(value(kRowIntro));
    return in;
}

}  // namespace effect
