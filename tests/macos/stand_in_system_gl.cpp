// A stand-in for macOS's GL library, for the Linux tests of platform/macos: it exports a
// current-context function under CGL's name, one GL function, and a way to set the context.
extern "C" {

__attribute__((visibility("default"))) void* g_standInContext = nullptr;

__attribute__((visibility("default"))) void* CGLGetCurrentContext() { return g_standInContext; }

__attribute__((visibility("default"))) void glBindTexture(unsigned, unsigned) {}
}
