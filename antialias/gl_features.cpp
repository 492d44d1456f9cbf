// What the framebuffer path asks of the GL, found in its version and extension string.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "antialias/antialias.h"
#include "antialias/frame_averager.h"

// Packs the context's version into one number, 4.5 becoming 45, and holds each need against it;
// the extension string is searched only for needs newer than that version. A null or unparsable
// version counts as 0, which leaves every need to the extensions. The current context is asked
// anew on each call.
int glVersion()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    if (version != nullptr) {
        std::sscanf(version, "%d.%d", &major, &minor);
    }
    return major * 10 + minor;
}

bool hasGlExtension(const char* name)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const size_t length = std::strlen(name);
    for (const char* at = extensions; at != nullptr && (at = std::strstr(at, name)) != nullptr;
         at += length) {
        // Testing for the string's start first keeps at[-1] from reading before it.
        // GL_EXT_texture_sRGB found within GL_EXT_texture_sRGB_decode is followed by '_', so the
        // search goes on.
        const bool starts = at == extensions || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

std::string missingFramebufferFeatures(bool withFloatSum)
{
    const struct {
        int coreSince;  // major * 10 + minor
        const char* extension;
        const char* what;
        bool forFloatSum;
    } needs[] = {
        {20, "GL_ARB_texture_non_power_of_two", "non-power-of-two textures", false},
        {30, "GL_ARB_framebuffer_object", "framebuffer objects", false},
        {30, "GL_ARB_texture_float", "floating-point colour attachments", true},
        {30, "GL_EXT_texture_sRGB", "sRGB textures, to decode the passes", false},
        {30, "GL_ARB_framebuffer_sRGB", "sRGB framebuffers, to encode the sum", false},
    };
    const int version = glVersion();
    std::string missing;
    for (const auto& need : needs) {
        // On 2.1 (21) the first row passes by version and the rest need their extensions, the
        // float row only if withFloatSum is set.
        if ((withFloatSum || !need.forFloatSum) && version < need.coreSince &&
            !hasGlExtension(need.extension)) {
            missing += (missing.empty() ? "" : ", ") + std::string(need.what) + " (" +
                       need.extension + ")";
        }
    }
    // An empty result means nothing is lacking.
    return missing.empty()
               ? missing
               : "this OpenGL cannot average the passes in a framebuffer: it lacks " + missing;
}
