// Temporal anti-aliasing's result shown: the history, in linear light, encoded for the window.
// Compiled after the version line and bench/glsl/srgb.glsl.
uniform sampler2D history;

void main()
{
    gl_FragColor = vec4(encodeSrgb(texelFetch(history, ivec2(gl_FragCoord.xy), 0).rgb), 1.0);
}
