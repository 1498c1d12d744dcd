/*
 * Maps an output name to a kind of output and turns rendered frames into it. outputKindFor reads
 * the kind from the name, and openFrameWriter makes missing parent folders and returns the
 * matching writer. Frames then go through add, and finish renames the hidden temporary to the
 * final name, while abandon removes it. Single pictures and sheets stay in memory until finish, a
 * folder gets one PNG per add, and GIF and MP4 frames are piped raw to an ffmpeg child that writes
 * the temporary itself.
 */
#include "tools/volumary-host/media/output.h"

#include "tools/volumary-host/os/os.h"
#include "tools/volumary-host/media/picture.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vhost {
namespace {

constexpr int kSheetGap = 4;
constexpr uint8_t kSheetCell[3] = {30, 30, 40};
constexpr float kLabelWidth = 0.5f, kLabelHeight = 0.2f;  // label box, as shares of a cell

// Paths are UTF-8 text; std::filesystem takes them as such on every platform this way.
fs::path pathOf(const std::string& utf8) { return fs::u8path(utf8); }
std::string textOf(const fs::path& p) { return p.u8string(); }

bool endsInSeparator(const std::string& path) { return !path.empty() && isPathSeparator(path.back()); }

// "frames//" becomes "frames", but a lone "/" stays, as one character is kept. Without this, a
// path ending in a separator would have an empty file name.
std::string trimSlashes(std::string path) {
    while (path.size() > 1 && endsInSeparator(path)) path.pop_back();
    return path;
}

std::string lowerExtension(const std::string& path) {
    std::string ext = textOf(pathOf(trimSlashes(path)).extension());
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Hidden and unique beside the target, so the rename at the end stays on one file system.
std::string temporaryBeside(const std::string& path) {
    const fs::path p = pathOf(trimSlashes(path));
    // In process 42, "out/clip.mp4" gets the temporary "out/.clip.mp4.partial-42".
    const std::string name = "." + textOf(p.filename()) + ".partial-" + std::to_string(processId());
    return textOf(p.parent_path() / pathOf(name));
}

bool makeParentFolder(const std::string& path, std::string& error, std::string& made) {
    const fs::path parent = pathOf(trimSlashes(path)).parent_path();
    std::error_code ec;
    if (parent.empty() || fs::is_directory(parent, ec)) return true;
    // Climbs until the parent of `outermost` exists. With only /x present, /x/a/b/f.png starts at
    // /x/a/b, moves to /x/a and stops there, so `made` names /x/a. This must run before
    // create_directories, after which nothing would be missing.
    fs::path outermost = parent;
    while (outermost.has_parent_path() && outermost.parent_path() != outermost &&
           !fs::exists(outermost.parent_path(), ec))
        outermost = outermost.parent_path();
    made = textOf(outermost);
    fs::create_directories(parent, ec);
    if (ec) {
        error = "cannot make the folder " + textOf(parent) + " (" + ec.message() + ")";
        return false;
    }
    return true;
}

bool moveIntoPlace(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    // A file already at the target is replaced by the rename.
    fs::rename(pathOf(from), pathOf(to), ec);
    if (ec) {
        error = "cannot rename " + from + " to " + to + " (" + ec.message() + ")";
        return false;
    }
    return true;
}

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error) {
    // The last argument is the row stride in bytes; rows are packed without gaps.
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        error = "cannot write " + path + "; check that its folder is writable";
        return false;
    }
    return true;
}

// What a PNG keeps: straight alpha, or an opaque picture over the backdrop.
void toStoredPixels(const OutputPlan& plan, std::vector<uint8_t>& rgba) {
    // Both branches expect premultiplied pixels and work in place, so a buffer may pass through
    // here only once: a second unpremultiply would brighten translucent pixels.
    if (plan.flatten)
        flattenOver(rgba, plan.background);
    else
        unpremultiply(rgba);
}

// A writer of one file: it grows under a hidden name and is renamed into place when complete.
class OneFileWriter : public FrameWriter {
public:
    explicit OneFileWriter(const OutputPlan& p) : plan(p), temp(temporaryBeside(p.path)) {}
    void abandon() override {
        std::error_code ec;
        fs::remove(pathOf(temp), ec);
    }

protected:
    bool finishPng(int width, int height, const std::vector<uint8_t>& rgba, std::string& error) {
        // The picture is written to the temporary first and takes the final name only after the
        // write succeeded, so a failed write leaves an older file at the target as it was.
        if (!writePng(temp, width, height, rgba, error)) {
            abandon();
            return false;
        }
        return moveIntoPlace(temp, plan.path, error);
    }

    OutputPlan plan;
    std::string temp;
};

class PngWriter : public OneFileWriter {
public:
    using OneFileWriter::OneFileWriter;
    bool add(int, std::vector<uint8_t>& rgba, std::string&) override {
        // Each add replaces the frame before it, so the file holds the last one. Conversion waits
        // for finish and so runs on that frame alone.
        frame = rgba;
        return true;
    }
    bool finish(std::string& error) override {
        toStoredPixels(plan, frame);
        return finishPng(plan.width, plan.height, frame, error);
    }

private:
    std::vector<uint8_t> frame;
};

class FolderWriter : public FrameWriter {
public:
    explicit FolderWriter(const OutputPlan& p) : plan(p), target(trimSlashes(p.path)), temp(temporaryBeside(p.path)) {}
    bool open(std::string& error) {
        std::error_code ec;
        // Success is judged by `ec`, since the return value is also false when the folder already
        // exists.
        fs::create_directory(pathOf(temp), ec);
        if (ec) error = "cannot make the folder " + temp + " (" + ec.message() + ")";
        return !ec;
    }
    bool add(int slot, std::vector<uint8_t>& rgba, std::string& error) override {
        toStoredPixels(plan, rgba);
        char name[32];
        // Slot 7 becomes frame_00007.png; the zero padding keeps names in frame order when sorted,
        // up to 99999.
        std::snprintf(name, sizeof name, "frame_%05d.png", slot);
        return writePng(textOf(pathOf(temp) / name), plan.width, plan.height, rgba, error);
    }
    bool finish(std::string& error) override {
        std::error_code ec;
        // With nothing at the target, one rename moves the whole hidden folder into place.
        if (!fs::exists(pathOf(target), ec)) return moveIntoPlace(temp, target, error);
        if (!fs::is_directory(pathOf(target), ec)) {
            error = target + " exists and is not a folder; name another output";
            abandon();
            return false;
        }
        // An existing folder gets the new frames; frames of other renders stay. The names are
        // read back from the hidden folder, so a long render holds none of them meanwhile.
        std::vector<fs::path> names;
        for (const fs::directory_entry& e : fs::directory_iterator(pathOf(temp), ec)) names.push_back(e.path().filename());
        if (ec) {
            error = "cannot list the frames in " + temp + " (" + ec.message() + ")";
            return false;
        }
        // Frames move one by one, and a frame already in the target under the same name is
        // replaced.
        for (const fs::path& n : names)
            if (!moveIntoPlace(textOf(pathOf(temp) / n), textOf(pathOf(target) / n), error)) return false;
        fs::remove_all(pathOf(temp), ec);
        return true;
    }
    void abandon() override {
        std::error_code ec;
        fs::remove_all(pathOf(temp), ec);
    }

private:
    OutputPlan plan;
    std::string target;
    std::string temp;
};

class SheetWriter : public OneFileWriter {
public:
    explicit SheetWriter(const OutputPlan& p) : OneFileWriter(p) {
        // Gaps lie between the cells and along the outer edges, hence one more gap than columns: 3
        // columns of 100 pixels give 300 + 4 * 4 = 316.
        sheetWidth = plan.columns * plan.width + (plan.columns + 1) * kSheetGap;
        sheetHeight = plan.rows * plan.height + (plan.rows + 1) * kSheetGap;
        sheet.assign(static_cast<size_t>(sheetWidth) * sheetHeight * 4, 255);
        // Only the three colour bytes are copied, so alpha keeps the 255 from assign. This
        // backdrop stays visible in the gaps and in cells that never get a frame.
        for (size_t i = 0; i < sheet.size(); i += 4) std::copy_n(plan.background, 3, &sheet[i]);
    }
    bool add(int slot, std::vector<uint8_t>& rgba, std::string&) override {
        // A slot outside the grid is dropped and still counts as success, so the render goes on.
        if (slot < 0 || slot >= plan.columns * plan.rows) return true;
        // Flattening comes before the label, because drawLabel blends colour only and relies on
        // the cell being opaque.
        flattenOver(rgba, kSheetCell);
        const int col = slot % plan.columns, row = slot / plan.columns;
        if (slot < static_cast<int>(plan.labels.size()) && !plan.labels[slot].empty()) drawLabel(plan.labels[slot], rgba);
        // In a grid of 3 columns with 100x50 cells, slot 4 is column 1, row 1, and its corner
        // lands at x0 = 4 + 104 = 108, y0 = 4 + 54 = 58.
        const int x0 = kSheetGap + col * (plan.width + kSheetGap);
        const int y0 = kSheetGap + row * (plan.height + kSheetGap);
        for (int y = 0; y < plan.height; ++y)
            std::copy_n(&rgba[static_cast<size_t>(y) * plan.width * 4], plan.width * 4,
                        &sheet[(static_cast<size_t>(y0 + y) * sheetWidth + x0) * 4]);
        return true;
    }
    bool finish(std::string& error) override { return finishPng(sheetWidth, sheetHeight, sheet, error); }

private:
    // White text with a dark shadow, flush with the cell's top left corner.
    void drawLabel(const std::string& text, std::vector<uint8_t>& cell) {
        Picture label;
        std::string ignored;
        const int lw = std::max(1, static_cast<int>(plan.width * kLabelWidth));
        const int lh = std::max(1, static_cast<int>(plan.height * kLabelHeight));
        // Without a usable font the cell simply goes unlabelled; the sheet itself does not fail.
        if (!drawTextPicture(text, lw, lh, label, ignored)) return;
        // Finds the leftmost column with any ink, since drawTextPicture centres its text. Each hit
        // narrows the scan of the rows that follow.
        int left = lw;
        for (int y = 0; y < lh; ++y)
            for (int x = 0; x < left; ++x)
                if (label.rgba[(static_cast<size_t>(y) * lw + x) * 4 + 3] > 0) left = x;
        // With lh = 36 and the first ink in column 50, shift is 50 - 6 = 44, so the text starts at
        // x = 6.
        const int shift = left - std::max(2, lh / 6);  // text starts a small margin from the edge
        // The black pass, one pixel right and down, has to run before the white one, or the shadow
        // would cover the text.
        const struct {
            int offset;
            uint8_t shade;
        } passes[] = {{1, 0}, {0, 255}};
        for (const auto& pass : passes) {
            for (int y = 0; y < lh; ++y) {
                for (int x = 0; x < lw; ++x) {
                    const int dx = x - shift + pass.offset, dy = y + pass.offset;
                    // dy needs no lower check, as neither y nor the offset is negative.
                    if (dx < 0 || dx >= plan.width || dy >= plan.height) continue;
                    const unsigned a = label.rgba[(static_cast<size_t>(y) * lw + x) * 4 + 3];
                    uint8_t* dst = &cell[(static_cast<size_t>(dy) * plan.width + dx) * 4];
                    for (int c = 0; c < 3; ++c)
                        dst[c] = static_cast<uint8_t>((pass.shade * a + dst[c] * (255 - a)) / 255);
                }
            }
        }
    }

    int sheetWidth = 0;
    int sheetHeight = 0;
    std::vector<uint8_t> sheet;
};

// Streams frames to an ffmpeg child that encodes them into the hidden file. open must succeed
// before add is called, and the child lives until finish waits for it or abandon kills it.
class FfmpegWriter : public OneFileWriter {
public:
    using OneFileWriter::OneFileWriter;
    bool open(std::string& error) {
        const std::string size = std::to_string(plan.width) + "x" + std::to_string(plan.height);
        char rate[32];
        // Keeps fractional rates such as 29.97 and writes whole ones without trailing zeros.
        std::snprintf(rate, sizeof rate, "%.10g", plan.fps);
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                         "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size, "-framerate", rate,
                                         "-i", "pipe:0"};
        // Both branches name the format with -f, because the temporary name ends in ".partial-"
        // and a number, from which ffmpeg could not tell it.
        if (plan.kind == OutputKind::Gif) {
            // The stream is split because a palette is built from all frames first and then
            // applied to the second copy of them.
            argv.insert(argv.end(), {"-filter_complex",
                                     "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=sierra2_4a",
                                     "-loop", "0", "-f", "gif", temp});
        } else {
            // yuv420p wants even sizes.
            argv.insert(argv.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt",
                                     "yuv420p", "-crf", "18", "-movflags", "+faststart", "-f", "mp4", temp});
        }
        return startChild(argv, PipeTo::ChildInput, encoder, error);
    }
    bool add(int, std::vector<uint8_t>& rgba, std::string& error) override {
        // The pipe still carries four bytes per pixel, but alpha is settled here against the
        // backdrop, since the MP4's yuv420p has no alpha channel.
        flattenOver(rgba, plan.background);
        if (writeAll(encoder, rgba.data(), rgba.size())) return true;
        error = "ffmpeg stopped taking frames for " + plan.path + " (see its message above)";
        return false;
    }
    bool finish(std::string& error) override {
        // The child has to end before the rename, as the file is complete only then. A non-zero
        // exit code discards the output.
        if (finishChild(encoder) != 0) {
            error = "ffmpeg could not write " + plan.path + " (see its message above)";
            abandon();
            return false;
        }
        return moveIntoPlace(temp, plan.path, error);
    }
    void abandon() override {
        // The child is stopped first so that it no longer writes to the file being removed.
        killChild(encoder);
        OneFileWriter::abandon();
    }

private:
    ChildProcess encoder;
};

}  // namespace

bool outputKindFor(const std::string& path, bool sheet, OutputKind& kind, std::string& error) {
    std::error_code ec;
    const std::string ext = lowerExtension(path);
    // The folder test wins over the extension: "shots.png/" is a folder, and so is an existing
    // directory called "shots.gif".
    const bool folder = endsInSeparator(path) || fs::is_directory(pathOf(path), ec) || ext.empty();
    struct Known {
        const char* extension;
        OutputKind kind;
    };
    static const Known kKnown[] = {{".png", OutputKind::Png}, {".gif", OutputKind::Gif}, {".mp4", OutputKind::Mp4}};
    if (folder) {
        kind = OutputKind::Folder;
    } else {
        const Known* found = nullptr;
        for (const Known& k : kKnown)
            if (ext == k.extension) found = &k;
        if (!found) {
            error = "cannot write '" + ext + "' files; name a folder, a .png, a .gif or an .mp4";
            return false;
        }
        kind = found->kind;
    }
    // A sheet is stored as a PNG, so the name must first resolve to that kind before it is
    // switched to Sheet.
    if (sheet) {
        if (kind != OutputKind::Png) {
            error = "a contact sheet is one picture; name a .png output for --sheet";
            return false;
        }
        kind = OutputKind::Sheet;
    }
    return true;
}

std::unique_ptr<FrameWriter> openFrameWriter(const OutputPlan& plan, std::string& error, std::string& madeFolder) {
    madeFolder.clear();
    // Comes before any writer is opened, because the temporaries are created in the same parent
    // folder as the target.
    if (!makeParentFolder(plan.path, error, madeFolder)) return nullptr;
    switch (plan.kind) {
        case OutputKind::Png:
            return std::make_unique<PngWriter>(plan);
        case OutputKind::Sheet:
            return std::make_unique<SheetWriter>(plan);
        case OutputKind::Folder: {
            auto w = std::make_unique<FolderWriter>(plan);
            if (!w->open(error)) return nullptr;
            return w;
        }
        case OutputKind::Gif:
        case OutputKind::Mp4: {
            // Checked before starting the child, so the user is told what ffmpeg is needed for.
            if (!programOnPath("ffmpeg")) {
                error = ffmpegMissing(plan.kind == OutputKind::Gif ? "write GIF files" : "write MP4 files");
                return nullptr;
            }
            auto w = std::make_unique<FfmpegWriter>(plan);
            if (!w->open(error)) return nullptr;
            return w;
        }
    }
    return nullptr;
}

}  // namespace vhost
