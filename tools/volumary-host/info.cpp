// info: what a host learns about the plug-in before it makes an instance.
#include "tools/volumary-host/commands.h"
#include "tools/volumary-host/options.h"
#include "tools/volumary-host/plugin_library.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vhost {

namespace {

struct TypeName {
    FFUInt32 type;
    const char* name;
};

const TypeName kTypeNames[] = {
    {fftype::Boolean, "toggle"},  {fftype::Event, "event"},       {fftype::Standard, "slider"},
    {fftype::Option, "option"},   {fftype::Buffer, "buffer"},     {fftype::Integer, "integer"},
    {fftype::File, "file"},       {fftype::Text, "text"},         {fftype::Hue, "hue"},
    {fftype::Saturation, "saturation"}, {fftype::Brightness, "brightness"}, {fftype::Alpha, "alpha"},
};

// A type missing from the table still prints, as "unknown", so a plug-in with unfamiliar
// parameters can be listed.
const char* typeName(FFUInt32 type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return "unknown";
}

const char* pluginTypeName(FFUInt32 type) {
    switch (type) {
        case FF_EFFECT: return "effect";
        case FF_SOURCE: return "source";
        case FF_MIXER: return "mixer";
        default: return "unknown";
    }
}

void printIdentity(const PluginLibrary& lib) {
    const PluginInfoStruct* info = lib.info();
    const PluginExtendedInfoStruct* ext = lib.extendedInfo();
    if (info) {
        // The identifier fills its array without a terminator, so the length is given explicitly.
        const std::string id(info->PluginUniqueID, sizeof info->PluginUniqueID);
        // A name may also fill its array to the last byte. strnlen stops at a terminator if there
        // is one and otherwise at the array's end.
        const std::string name(info->PluginName, strnlen(info->PluginName, sizeof info->PluginName));
        std::printf("id          %s\nname        %s\n", id.c_str(), name.c_str());
        std::printf("FFGL API    %u.%u\ntype        %s\n", info->APIMajorVersion, info->APIMinorVersion,
                    pluginTypeName(info->PluginType));
    }
    if (ext) {
        std::printf("version     %u.%u\n", ext->PluginMajorVersion, ext->PluginMinorVersion);
        // Passing null to %s is undefined, so a missing text prints as an empty one.
        std::printf("description %s\n", ext->Description ? ext->Description : "");
        std::printf("about       %s\n", ext->About ? ext->About : "");
    }
}

// The range comes from the caller, since asking for it here would be too late for the defaults of
// parameters already printed.
void printParameter(const PluginLibrary& lib, FFUInt32 n, const RangeStruct& range) {
    const FFUInt32 type = lib.parameterType(n);
    // The quotes are joined to the name before formatting, so the padding counts them and the
    // columns stay aligned.
    std::printf("%3u  %-10s %-22s %-10s", n, lib.parameterGroup(n).c_str(),
                ("\"" + lib.parameterName(n) + "\"").c_str(), typeName(type));
    // Text and file parameters hold their default as a string, so asking for it as a number would
    // not show it.
    if (fftype::isText(type))
        std::printf(" default \"%s\"", lib.parameterDefaultText(n).c_str());
    else
        std::printf(" default %g", lib.parameterDefault(n));
    // Toggles, events and options are left out because their accepted values are not a continuous
    // span.
    if (!fftype::isText(type) && type != fftype::Boolean && type != fftype::Event && type != fftype::Option)
        std::printf("  range %g..%g", range.min, range.max);
    if (type == fftype::Option) {
        const FFUInt32 count = lib.elementCount(n);
        std::printf("  options");
        for (FFUInt32 j = 0; j < count; ++j)
            std::printf("%s %g \"%s\"", j ? "," : "", lib.elementValue(n, j), lib.elementName(n, j).c_str());
    }
    if (type == fftype::File) {
        const FFUInt32 count = lib.fileExtensionCount(n);
        std::printf("  extensions");
        for (FFUInt32 j = 0; j < count; ++j) std::printf(" \"%s\"", lib.fileExtension(n, j).c_str());
    }
    std::printf("\n");
}

}  // namespace

// Initialises the library but makes no instance and no OpenGL context, so it can describe an
// effect that would fail to instantiate.
Error runInfo(const Options& options) {
    const std::string path = options.plugin.empty() ? pluginNextToExecutable() : options.plugin;
    PluginLibrary lib(path);
    if (!lib.valid()) return Error::failure(lib.error());
    if (!lib.initialise()) return Error::failure("the plug-in failed to initialise");
    std::printf("plug-in     %s\n", path.c_str());
    printIdentity(lib);

    const FFUInt32 count = lib.parameterCount();
    // Has to come before the vector below, which would otherwise be sized by the failure code.
    if (count == FF_FAIL) return Error::failure("the plug-in does not tell its parameters");
    // Ranges first: from this question on, values travel in each parameter's own units.
    std::vector<RangeStruct> ranges(count, RangeStruct{0.0f, 1.0f});
    for (FFUInt32 n = 0; n < count; ++n) lib.parameterRange(n, ranges[n]);

    std::printf("parameters  %u\n", count);
    // A second pass on purpose: defaults are read while printing, and merging the loops would read
    // the first ones before the later ranges were asked for.
    for (FFUInt32 n = 0; n < count; ++n) printParameter(lib, n, ranges[n]);
    lib.deinitialise();
    return Error::none();
}

}  // namespace vhost
