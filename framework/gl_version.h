// The oldest OpenGL the system runs on, and the GLSL version line of every shader, from one
// number. Free of GL names, so code next to a system GL header may include it too.
#pragma once

// OpenGL 4.1 core, numbered as GLSL numbers its versions.
#define FX_GL_VERSION 410

#define FX_GL_STRINGIFY_(x) #x
#define FX_GL_STRINGIFY(x) FX_GL_STRINGIFY_(x)
// The first line of every shader text: "#version 410 core" and a line break.
#define FX_GLSL_VERSION_LINE "#version " FX_GL_STRINGIFY(FX_GL_VERSION) " core\n"

namespace fx {

constexpr int kGlMinMajor = FX_GL_VERSION / 100;
constexpr int kGlMinMinor = FX_GL_VERSION / 10 % 10;
// "4.1", for messages.
constexpr char kGlMinVersionText[] = {char('0' + kGlMinMajor), '.', char('0' + kGlMinMinor), '\0'};

}  // namespace fx
