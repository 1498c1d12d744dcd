/*
 * Prepares the input picture and hands it out frame by frame as premultiplied RGBA. openInput
 * picks one source, trying file, then text, then the emblem. A still is made and premultiplied
 * once, while a video leaves an ffmpeg child running, from whose pipe nextInputFrame reads one
 * frame per call. The feed's `video` flag steers the later calls, so openInput must come first,
 * and closeInput ends the child.
 */
#include "tools/volumary-host/media/input.h"

#include <stb/stb_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vhost {
namespace {

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// The filters set the frame rate, fit the video inside the render size and centre it on
// transparent padding: 1920x960 into 1000x1000 becomes 1000x500 with 250 clear rows above and
// below. The rgba format comes before the pad so that the padding can be transparent.
std::vector<std::string> decoderArguments(const std::string& file, int width, int height, double fps) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string filters = "fps=" + number(fps) + ",scale=" + w + ":" + h +
                                ":force_original_aspect_ratio=decrease,format=rgba,pad=" + w + ":" + h +
                                ":-1:-1:color=black@0";
    return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "quiet", "-stream_loop", "-1", "-i", file,
            "-an", "-vf", filters, "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"};
}

bool readable(const std::string& file, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::u8path(file), ec)) {
        error = "the input " + file + " is a folder; give a PNG, a JPEG or a video file";
        return false;
    }
    std::ifstream f(std::filesystem::u8path(file), std::ios::binary);  // UTF-8 on every platform
    if (!f) {
        error = "cannot open the input " + file + " (" + std::strerror(errno) + "); check the path";
        return false;
    }
    return true;
}

}  // namespace

bool openInput(const InputChoice& choice, int width, int height, double fps, InputFeed& feed, std::string& error) {
    feed = InputFeed{};
    feed.width = width;
    feed.height = height;
    Picture picture;
    if (!choice.file.empty()) {
        if (!readable(choice.file, error)) return false;
        int w, h, n;
        // A file whose header stb_image does not recognise is taken for a video and left to
        // ffmpeg.
        if (!stbi_info(choice.file.c_str(), &w, &h, &n)) {
            if (!programOnPath("ffmpeg")) {
                error = ffmpegMissing("decode the video " + choice.file);
                return false;
            }
            feed.video = true;
            feed.file = choice.file;
            return startChild(decoderArguments(choice.file, width, height, fps), PipeTo::ChildOutput,
                              feed.decoder, error);
        }
        Picture loaded;
        if (!loadPictureFile(choice.file, loaded, error)) return false;
        picture = fitPicture(loaded, width, height);
    } else if (choice.textGiven) {
        if (!drawTextPicture(choice.text, width, height, picture, error, &feed.missingLetters)) return false;
    } else {
        picture = drawEmblem(width, height);
    }
    feed.still = std::move(picture.rgba);
    premultiply(feed.still);
    return true;
}

bool nextInputFrame(InputFeed& feed, std::vector<uint8_t>& rgba, std::string& error) {
    if (!feed.video) {
        // Copied, so a caller that changes its buffer leaves the still intact for the next frame.
        rgba = feed.still;
        return true;
    }
    rgba.resize(static_cast<size_t>(feed.width) * feed.height * 4);
    // The decoder loops its input without end, so a failed read is reported as an error and not as
    // the end of the video.
    if (!readAll(feed.decoder, rgba.data(), rgba.size())) {
        error = "cannot decode " + feed.file + " as a picture or a video; give a PNG, a JPEG or a video ffmpeg reads";
        return false;
    }
    premultiply(rgba);
    return true;
}

void closeInput(InputFeed& feed) {
    if (feed.video) killChild(feed.decoder);
    feed = InputFeed{};
}

}  // namespace vhost
