// The single home of the stb implementations the tool uses (Debian's libstb-dev headers).
// On Windows the build defines STBI_WINDOWS_UTF8 and STBIW_WINDOWS_UTF8: file names are UTF-8
// everywhere in the tool, and stb then opens them through _wfopen.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
