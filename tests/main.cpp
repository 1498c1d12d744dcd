// Entry point of volumary_tests. The host's first range query is made before any test, so
// every test here sees slider and integer values travel in their own units; tests of the
// normalised values before that query live in tests/normalised/, a process of their own.
#include "ffgl/ffgl.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    GetRangeStruct range{0, {0.0f, 0.0f}};
    plugMain(ffcode::GetRange, ffPtr(&range), nullptr);
    return RUN_ALL_TESTS();
}
