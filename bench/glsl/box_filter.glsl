// Ordered-grid supersampling's resolve: each window pixel the mean of its factor x factor
// samples in a picture drawn factor times larger each way. The picture is an sRGB texture, so
// texelFetch decodes every sample to linear light, and the mean is encoded back.
uniform sampler2D samples;
uniform int factor;

void main()
{
    ivec2 first = ivec2(gl_FragCoord.xy) * factor;
    vec3 sum = vec3(0.0);
    for (int y = 0; y < factor; ++y) {
        for (int x = 0; x < factor; ++x) {
            sum += texelFetch(samples, first + ivec2(x, y), 0).rgb;
        }
    }
    gl_FragColor = vec4(encodeSrgb(sum / float(factor * factor)), 1.0);
}
