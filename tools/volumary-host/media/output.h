// Where rendered frames go, chosen by the output name: a folder of PNG frames, one PNG, a
// contact sheet, a GIF or an MP4 (the last two through ffmpeg). Everything is written under
// a temporary name and renamed into place only when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vhost {

enum class OutputKind { Folder, Png, Sheet, Gif, Mp4 };

struct OutputPlan {
    OutputKind kind = OutputKind::Png;
    std::string path;
    int width = 0;   // of one frame
    int height = 0;
    double fps = 30.0;
    // Opaque backdrop for GIF, MP4 and sheets, and for the others when `flatten` is set.
    uint8_t background[3] = {16, 16, 22};
    bool flatten = false;
    // Sheets: a grid of `columns` × `rows` cells; `labels` (by cell, may be short or hold
    // empty texts) are written into the cells' top left corners.
    int columns = 0;
    int rows = 0;
    std::vector<std::string> labels;
};

// The kind the name asks for (a trailing '/', an existing folder or no extension is a
// folder); false with `error` for an extension the tool does not write.
bool outputKindFor(const std::string& path, bool sheet, OutputKind& kind, std::string& error);

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    // `slot`: the frame number (folder), the cell (sheet), ignored otherwise. `rgba` holds the
    // frame as the plug-in left it (premultiplied, rows top first); it may be changed.
    virtual bool add(int slot, std::vector<uint8_t>& rgba, std::string& error) = 0;
    // Puts the finished output in place under its own name.
    virtual bool finish(std::string& error) = 0;
    // Removes whatever was written so far.
    virtual void abandon() = 0;
};

// Folders missing on the way to the output are made; `madeFolder` names the outermost one made,
// or is empty when none was.
std::unique_ptr<FrameWriter> openFrameWriter(const OutputPlan& plan, std::string& error, std::string& madeFolder);

}  // namespace vhost
