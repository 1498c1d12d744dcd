#include "tools/volumary-host/render/child_process.h"

namespace vhost {

std::string ffmpegMissing(const std::string& purpose) {
#ifdef _WIN32
    const char* how = "put ffmpeg.exe in a folder on PATH";
#else
    const char* how = "install it (apt-get install ffmpeg)";
#endif
    return "ffmpeg is needed to " + purpose + " but was not found on PATH; " + how + " or use PNG pictures instead";
}

}  // namespace vhost
