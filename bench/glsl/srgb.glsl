// sRGB's encoding, for shaders that average in linear light and write to a window that stores
// encoded values. Compiled after the version line, before the shader that uses it.
vec3 encodeSrgb(vec3 linear)
{
    vec3 c = clamp(linear, 0.0, 1.0);
    return mix(12.92 * c, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
}
