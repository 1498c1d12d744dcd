// What `render` and `bench` share of hosting the plug-in: the library checked and initialised,
// a GL context with the host's frame buffer and input texture, instances made and frames
// processed as a host makes them, and Ctrl+C caught.
#pragma once

#include "tools/volumary-host/commands.h"
#include "tools/volumary-host/options.h"
#include "tools/volumary-host/os/os.h"
#include "tools/volumary-host/plugin_library.h"
#include "tools/volumary-host/host/gl_frame.h"
#include "tools/volumary-host/media/input.h"
#include "tools/volumary-host/host/params.h"

#include <string>
#include <vector>

namespace vhost {

// The plug-in the options name, or the one next to the tool.
std::string pluginPath(const Options& o);

// `lib`, loaded from `path`, is an FFGL 2.x effect that initialised, on the virtual clock when
// it can be; a failure otherwise, and `lib` stays uninitialised.
Error openPlugin(const PluginLibrary& lib, const std::string& path);

// Everything a run holds, made by openSessionGl and released by closeSession.
struct Session {
    Session(const Options& options, PluginLibrary& library) : o(options), lib(library) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Options& o;
    PluginLibrary& lib;
    GlContext gl;
    HostFrameBuffer fb;
    InputTexture input;
    InputFeed feed;
    bool supportsTime = false;
    bool settle = false;  // a file parameter is set: the plug-in may read it on a thread of its own
};

// The context, and the frame buffer and input texture at the options' size; a size beyond the
// context's limit is a mistake of the command line. Made before the input, so nothing of a
// size OpenGL refuses is ever allocated.
Error openSessionGl(Session& s);
void closeSession(Session& s);

// An instance at frame 0's time, told the host and sent `values`; null with `error` set.
FFInstanceID instantiate(Session& s, const std::vector<ParamValue>& values, Error& error);
// Buttons pressed by `values` are let go, as after the first frame.
void releasePresses(const PluginLibrary& lib, FFInstanceID instance, const std::vector<ParamValue>& values);
// One frame as a host makes it: the frame's virtual time, beat info and time, then process.
bool processFrame(Session& s, FFInstanceID instance, int frame);

// SIGINT and SIGTERM set a flag while one of these lives, instead of ending the process.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    static bool interrupted();

private:
    void (*previousInt)(int);
    void (*previousTerm)(int);
};

}  // namespace vhost
