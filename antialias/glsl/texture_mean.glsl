// The mean of the eight pass textures, each pixel from its own texel: sampled at the fragment's
// window position, so no coordinates are interpolated, and decoded from sRGB by the sampler.
// GLSL 1.10 beside the fixed-function vertex stage. Compiled after the version line.
uniform sampler2D passes[8];
// 1 / the textures' width and height.
uniform vec2 texelSize;
// The texel row of a fragment's row: rowMap.x + rowMap.y * gl_FragCoord.y, which mirrors the
// rows within the viewport where the passes were drawn upside down.
uniform vec2 rowMap;

void main()
{
    vec2 at = vec2(gl_FragCoord.x, rowMap.x + rowMap.y * gl_FragCoord.y) * texelSize;
    vec4 sum = texture2D(passes[0], at) + texture2D(passes[1], at) + texture2D(passes[2], at) +
               texture2D(passes[3], at) + texture2D(passes[4], at) + texture2D(passes[5], at) +
               texture2D(passes[6], at) + texture2D(passes[7], at);
    gl_FragColor = sum * 0.125;
}
