// The fixture's side that uses the framework's GL toolkit.
#include "framework/framework.h"
#include "testing/gl_test_bed.h"

namespace gltest {

void GlFixture::SetUp() {
    std::string why;
    // A failed ASSERT leaves only this function, so an overriding SetUp must check
    // HasFatalFailure() before it touches GL.
    ASSERT_TRUE(contextCurrent(&why)) << why;
    ASSERT_TRUE(fx::loadGl().ready()) << fx::glReadinessText(fx::loadGl());
    host = createHostTarget(kWidth, kHeight);
    fillTarget(host, Rgba8{});
}

void GlFixture::TearDown() {
    for (unsigned name : inputs) deleteTexture(name);
    inputs.clear();
    releaseHostTarget(host);
    // Drains errors a test left behind, so that the next one does not see them. The limit of 16
    // keeps an error that never clears from hanging the run.
    for (int i = 0; i < 16 && glErrorNow() != 0; ++i) {
    }
}

void GlFixture::resize(int width, int height) {
    releaseHostTarget(host);
    host = createHostTarget(width, height);
}

unsigned GlFixture::input(int width, int height, const std::vector<Rgba8>& pixels) {
    inputs.push_back(createTexture(width, height, pixels));
    return inputs.back();
}

unsigned GlFixture::splitInput(Rgba8 left, Rgba8 right) {
    // The columns split at kWidth / 2, and that column itself is already the right colour.
    std::vector<Rgba8> pixels(static_cast<size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels[static_cast<size_t>(y * kWidth + x)] = x < kWidth / 2 ? left : right;
    return input(kWidth, kHeight, pixels);
}

}  // namespace gltest
