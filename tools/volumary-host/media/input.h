// What the host feeds the plug-in each frame: a still picture (the built-in emblem, a line of
// text, a PNG or JPEG) or the frames of a video decoded by ffmpeg, all at the render size.
#pragma once

#include "tools/volumary-host/os/os.h"
#include "tools/volumary-host/media/picture.h"

#include <string>
#include <vector>

namespace vhost {

struct InputChoice {
    std::string file;  // PNG, JPEG or a video; empty for text or the emblem
    std::string text;  // used when `file` is empty and this is not
    bool textGiven = false;
};

struct InputFeed {
    int width = 0;
    int height = 0;
    bool video = false;
    std::string file;
    std::vector<uint8_t> still;  // premultiplied, when not a video
    std::string missingLetters;  // of --text, drawn as boxes: the font lacks them
    ChildProcess decoder;
};

bool openInput(const InputChoice& choice, int width, int height, double fps, InputFeed& feed, std::string& error);
// Premultiplied RGBA8, rows top first. A still gives the same picture every time; a video its
// next frame, starting over at its end.
bool nextInputFrame(InputFeed& feed, std::vector<uint8_t>& rgba, std::string& error);
void closeInput(InputFeed& feed);

}  // namespace vhost
