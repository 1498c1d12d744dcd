// The extrusion program's texts from before its speed-ups that must not change the picture.
#pragma once

#include <string>

namespace gltest {

std::string previousExtrusionVertexShader();
std::string previousExtrusionFragmentBody();

}  // namespace gltest
