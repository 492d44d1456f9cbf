// Inside the renderer only: what the framebuffer path needs of the GL.
#ifndef JITTERSCENE_ANTIALIAS_GL_FEATURES_H
#define JITTERSCENE_ANTIALIAS_GL_FEATURES_H

#include <GL/gl.h>

// Whether the space-separated extension string names `name` exactly, not just a prefix of it.
bool hasGlExtension(const char* name);

// What the framebuffer mean needs and a GL of `version` (major * 10 + minor) lacks, each part
// an extension below the version that made it core, in one line; null when it lacks nothing.
const char* missingFramebufferFeatures(int version);

#endif
