// Temporal anti-aliasing's resolve, in linear light: the history, resampled where the camera's
// shift since the last frame puts each pixel, is clamped to the range of this frame's
// pass over the pixel's 3 x 3 neighbourhood (so what the pass no longer shows there cannot
// linger as a ghost), then blended with the pass. Both are sRGB textures, decoded when
// sampled; the result is encoded as it is written. Compiled after the version line.
uniform sampler2D current;  // this frame's pass, one texel a pixel
uniform sampler2D history;  // the last frame's result, one texel a pixel
uniform vec2 size;          // both pictures' size in pixels
uniform vec2 moved;         // how far the scene moved in the window since the last frame
uniform float weight;       // the pass's share; 1 keeps nothing of the history

// The history at `position` (window pixels), by the Catmull-Rom cubic through the 4 x 4 texels
// around it: resampled every frame, a bilinear history would blur by about a pixel within ten
// frames of a slow pan; the cubic keeps edges, and the clamp removes its overshoot.
vec3 historyAt(vec2 position)
{
    vec2 texel = position - 0.5;
    vec2 base = floor(texel);
    vec2 t = texel - base;
    vec2 w[4];
    w[0] = t * (-0.5 + t * (1.0 - 0.5 * t));
    w[1] = 1.0 + t * t * (-2.5 + 1.5 * t);
    w[2] = t * (0.5 + t * (2.0 - 1.5 * t));
    w[3] = t * t * (-0.5 + 0.5 * t);
    vec3 sum = vec3(0.0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            ivec2 at = clamp(ivec2(base) + ivec2(x - 1, y - 1), ivec2(0), ivec2(size) - 1);
            sum += w[x].x * w[y].y * texelFetch(history, at, 0).rgb;
        }
    }
    return sum;
}

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 now = texelFetch(current, pixel, 0).rgb;
    vec3 low = now;
    vec3 high = now;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            ivec2 at = clamp(pixel + ivec2(x, y), ivec2(0), ivec2(size) - 1);
            vec3 c = texelFetch(current, at, 0).rgb;
            low = min(low, c);
            high = max(high, c);
        }
    }
    // Where this pixel's part of the scene was in the last frame; off its edge there is none.
    vec2 from = gl_FragCoord.xy - moved;
    float share = weight;
    vec3 before = now;
    if (all(greaterThanEqual(from, vec2(0.0))) && all(lessThanEqual(from, size))) {
        before = clamp(historyAt(from), low, high);
    } else {
        share = 1.0;
    }
    gl_FragColor = vec4(mix(before, now, share), 1.0);
}
