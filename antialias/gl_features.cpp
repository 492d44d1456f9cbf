// What the framebuffer mean asks of the GL, found in its version and extension string.
#include "antialias/gl_features.h"

#include <cstdio>
#include <cstring>

bool hasGlExtension(const char* name)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const size_t length = std::strlen(name);
    for (const char* at = extensions; at != nullptr && (at = std::strstr(at, name)) != nullptr;
         at += length) {
        const bool starts = at == extensions || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

const char* missingFramebufferFeatures(int version)
{
    static char missing[320];
    missing[0] = '\0';
    const struct {
        int coreSince;  // major * 10 + minor
        const char* extension;
        const char* what;
    } needs[] = {
        {20, "GL_ARB_texture_non_power_of_two", "non-power-of-two textures"},
        {30, "GL_ARB_framebuffer_object", "framebuffer objects"},
        {30, "GL_ARB_texture_float", "floating-point colour attachments"},
        {30, "GL_EXT_texture_sRGB", "sRGB textures, to decode the passes"},
        {30, "GL_ARB_framebuffer_sRGB", "sRGB framebuffers, to encode the sum"},
    };
    for (const auto& need : needs) {
        if (version < need.coreSince && !hasGlExtension(need.extension)) {
            const size_t used = std::strlen(missing);
            std::snprintf(missing + used, sizeof missing - used, "%s%s (%s)", used ? ", " : "",
                          need.what, need.extension);
        }
    }
    return missing[0] != '\0' ? missing : nullptr;
}
