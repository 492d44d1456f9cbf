// Temporal anti-aliasing's resolve, in linear light. Each pixel's point of the scene, found
// from its depth, is carried into the last frame by `reproject`; the history there is read by a
// sharp filter, dropped where the last frame's depth shows that something else stood in front
// of it (it has just been uncovered), held to this frame's pass over the pixel's neighbourhood
// (so what the pass no longer shows cannot linger as a ghost), and blended with the pass.
// Compiled after the version line and the choices' defines: FLOAT_HISTORY, VARIANCE_CLIP,
// DEPTH_REJECTION, CROSS_NEIGHBOURHOOD (the pixel and its four nearest, else the 3 x 3),
// RESET_WHERE_TOLD (the history also dropped where `reset` is set), ADAPTIVE_WEIGHT (the
// pass's share raised where the pixel moved and its history was clipped), RECONSTRUCTION (the
// pass filtered from its jittered samples), each 0 or 1, and HISTORY_FILTER: 0 bilinear,
// 1 Catmull-Rom, 2 Lanczos-3.
uniform sampler2D current;       // this frame's pass, sRGB decoded when read, one texel a pixel
uniform sampler2D depth;         // its depth
uniform sampler2D lastDepth;     // the last frame's pass's depth
uniform sampler2D history;       // the last frame's result in linear light
uniform vec2 size;               // every picture's size in pixels
uniform bool upsideDown;         // the passes lie mirrored top to bottom in their textures
uniform mat4 reproject;          // this frame's normalized device coordinates to the last's clip
uniform vec2 depthRange;         // the passes' near and far planes
uniform float weight;            // the pass's share; 1 keeps nothing of the history
uniform vec2 jitter;             // the pass's offset in window pixels: it moved the scene so far
#if RESET_WHERE_TOLD
uniform sampler2D reset;         // where the history is known stale, one texel a pixel
#endif

// Depth differences larger than this share of a point's distance are another surface: more
// than a pass's jitter changes the depth of a steep facet, less than the solids stand apart.
const float kSameSurface = 0.03;

#if CROSS_NEIGHBOURHOOD
const float kNeighbours = 5.0;
#else
const float kNeighbours = 9.0;
#endif

#if ADAPTIVE_WEIGHT
// Moved this many pixels a frame or more, a pixel's history has been resampled far and its
// shading seen from elsewhere: the pass takes kMovingShare of it.
const float kFastPixels = 4.0;
const float kMovingShare = 0.8;
#endif

#if RECONSTRUCTION
// The Blackman-Harris window 3.3 pixels wide, at `d` pixels from its centre: close to a
// Gaussian of 0.47 pixels' deviation, soft enough to take the aliasing out of one pass, sharp
// enough to keep its edges.
float blackmanHarris(float d)
{
    const float halfWidth = 1.65;
    const float pi = 3.14159265;
    float t = 2.0 * pi * (0.5 + 0.5 * clamp(d / halfWidth, -1.0, 1.0));
    return 0.35875 - 0.48829 * cos(t) + 0.14128 * cos(2.0 * t) - 0.01168 * cos(3.0 * t);
}
#endif

ivec2 passTexel(ivec2 pixel)
{
    ivec2 at = clamp(pixel, ivec2(0), ivec2(size) - 1);
    return upsideDown ? ivec2(at.x, int(size.y) - 1 - at.y) : at;
}

float distanceOf(float windowDepth)
{
    return depthRange.x * depthRange.y /
           (depthRange.y - windowDepth * (depthRange.y - depthRange.x));
}

vec3 yCoCg(vec3 c)
{
    return vec3(0.25 * c.r + 0.5 * c.g + 0.25 * c.b, 0.5 * c.r - 0.5 * c.b,
                -0.25 * c.r + 0.5 * c.g - 0.25 * c.b);
}

vec3 rgb(vec3 c)
{
    return vec3(c.x + c.y - c.z, c.x + c.z, c.x - c.y - c.z);
}

// The history at `position` (window pixels). Resampled every frame, a bilinear history blurs
// by about a pixel within ten frames of a slow pan; a sharper filter keeps more of its edges.

// Lanczos-3's weights for the six texels k - t, k = -2..3, from a point t (0 to 1) past a
// texel, for the two axes at once: the sinc windowed by a sinc three times as wide. Whole
// texels apart, the sines differ only by sign and by angles of a third of pi, so three are
// taken for all six weights rather than twelve.
void lanczosWeights(vec2 t, out vec2 w[6])
{
    const float pi = 3.14159265;
    const float h = 0.8660254;  // the sine of a third of pi
    const float sines[6] = float[6](-h, -h, 0.0, h, h, 0.0);
    const float cosines[6] = float[6](-0.5, 0.5, 1.0, 0.5, -0.5, -1.0);
    vec2 s = sin(pi * t);
    vec2 s3 = sin(pi / 3.0 * t);
    vec2 c3 = cos(pi / 3.0 * t);
    for (int i = 0; i < 6; ++i) {
        vec2 x = float(i - 2) - t;
        // sin(pi x) is -(-1)^k sin(pi t); sin(pi x / 3) by the sum of the angles.
        float sign = (i % 2 == 0) ? -1.0 : 1.0;
        vec2 windowed = sign * s * (sines[i] * c3 - cosines[i] * s3);
        vec2 w0 = 3.0 * windowed / (pi * pi * x * x);
        w[i] = mix(w0, vec2(1.0), lessThan(abs(x), vec2(1e-4)));
    }
}

vec3 historyAt(vec2 position)
{
#if HISTORY_FILTER == 2
    // Lanczos-3 over the 6 x 6 texels around the point: sharper than the cubic, so the
    // history resampled every frame of a slow pan loses less of its edges.
    vec2 texel = position - 0.5;
    vec2 base = floor(texel);
    vec2 t = texel - base;
    // The filter is separable: each row's and column's six weights, taken once.
    vec2 w[6];
    lanczosWeights(t, w);
    vec2 total = vec2(0.0);
    for (int i = 0; i < 6; ++i) {
        total += w[i];
    }
    vec3 sum = vec3(0.0);
    for (int y = 0; y < 6; ++y) {
        vec3 row = vec3(0.0);
        for (int x = 0; x < 6; ++x) {
            ivec2 at = clamp(ivec2(base) + ivec2(x - 2, y - 2), ivec2(0), ivec2(size) - 1);
            row += w[x].x * texelFetch(history, at, 0).rgb;
        }
        sum += w[y].y * row;
    }
    return max(sum / (total.x * total.y), vec3(0.0));
#elif HISTORY_FILTER == 1
    // The Catmull-Rom cubic's 4 x 4 texels read as 5 bilinear taps: the middle two of each row
    // and column merged into one, and the four corners, whose weights are smallest, left out
    // and the rest renormalized.
    vec2 middle = floor(position - 0.5) + 0.5;
    vec2 t = position - middle;
    vec2 w0 = t * (-0.5 + t * (1.0 - 0.5 * t));
    vec2 w1 = 1.0 + t * t * (-2.5 + 1.5 * t);
    vec2 w2 = t * (0.5 + t * (2.0 - 1.5 * t));
    vec2 w3 = t * t * (-0.5 + 0.5 * t);
    vec2 w12 = w1 + w2;
    vec2 at0 = (middle - 1.0) / size;
    vec2 at12 = (middle + w2 / w12) / size;
    vec2 at3 = (middle + 2.0) / size;
    vec3 sum = texture(history, vec2(at12.x, at0.y)).rgb * (w12.x * w0.y) +
               texture(history, vec2(at0.x, at12.y)).rgb * (w0.x * w12.y) +
               texture(history, at12).rgb * (w12.x * w12.y) +
               texture(history, vec2(at3.x, at12.y)).rgb * (w3.x * w12.y) +
               texture(history, vec2(at12.x, at3.y)).rgb * (w12.x * w3.y);
    float total = w12.x * w0.y + w0.x * w12.y + w12.x * w12.y + w3.x * w12.y + w12.x * w3.y;
    return max(sum / total, vec3(0.0));
#else
    return texture(history, position / size).rgb;
#endif
}

// `h` moved towards the box's centre until it lies within it.
vec3 clipToBox(vec3 low, vec3 high, vec3 h)
{
    vec3 centre = 0.5 * (high + low);
    vec3 extent = 0.5 * (high - low) + 1e-5;
    vec3 v = h - centre;
    vec3 units = abs(v / extent);
    float most = max(units.x, max(units.y, units.z));
    return most > 1.0 ? centre + v / most : h;
}

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 now = texelFetch(current, passTexel(pixel), 0).rgb;

    // The neighbourhood's box, and its nearest point: a silhouette's pixels move with the
    // surface in front, so an edge keeps its anti-aliasing as it moves.
    #if VARIANCE_CLIP
    vec3 seen = yCoCg(now);
#else
    vec3 seen = now;
#endif
    vec3 sum = vec3(0.0), squares = vec3(0.0), low = seen, high = seen;
    float nearest = 1.0;
    ivec2 nearestAt = pixel;
#if RECONSTRUCTION
    vec3 filtered = vec3(0.0);
    float filterTotal = 0.0;
#endif
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            ivec2 at = pixel + ivec2(x, y);
            vec3 c = texelFetch(current, passTexel(at), 0).rgb;
#if RECONSTRUCTION
            // Each sample shows the scene `jitter` behind its texel's centre.
            float w = blackmanHarris(length(vec2(x, y) - jitter));
            filtered += w * c;
            filterTotal += w;
#endif
#if CROSS_NEIGHBOURHOOD
            if (x != 0 && y != 0) {
                continue;
            }
#endif
#if VARIANCE_CLIP
            c = yCoCg(c);
            sum += c;
            squares += c * c;
#endif
            low = min(low, c);
            high = max(high, c);
            float d = texelFetch(depth, passTexel(at), 0).r;
            if (d < nearest) {
                nearest = d;
                nearestAt = at;
            }
        }
    }

#if RECONSTRUCTION
    now = filtered / filterTotal;
#endif

    // Where the nearest point was in the last frame, and how far from that camera.
    vec2 centre = vec2(nearestAt) + 0.5;
    vec4 was = reproject * vec4(centre / size * 2.0 - 1.0, nearest * 2.0 - 1.0, 1.0);
    was /= was.w;
    vec2 from = gl_FragCoord.xy + (was.xy * 0.5 + 0.5) * size - centre;
    float share = weight;
    vec3 before = now;
    // The first frame has no history, and off the window's edge there is none.
    if (weight < 1.0 && all(greaterThanEqual(from, vec2(0.0))) && all(lessThanEqual(from, size))) {
#if DEPTH_REJECTION
        // The farthest of the last frame's four depths around it, so that an edge the jitter
        // moved does not count as something in front.
        ivec2 base = ivec2(floor(from - 0.5));
        float farthest = 0.0;
        for (int y = 0; y <= 1; ++y) {
            for (int x = 0; x <= 1; ++x) {
                farthest = max(farthest, texelFetch(lastDepth, passTexel(base + ivec2(x, y)), 0).r);
            }
        }
        float expected = distanceOf(was.z * 0.5 + 0.5);
        if (distanceOf(farthest) < expected * (1.0 - kSameSurface)) {
            share = 1.0;
        }
#endif
        before = historyAt(from);
#if VARIANCE_CLIP
        // The box at one standard deviation each way of the mean, within the neighbourhood's
        // range, and stretched to hold this pixel's own pass, the one sample surely valid: a
        // history that agrees with it is kept as it is.
        vec3 mean = sum / kNeighbours;
        vec3 deviation = sqrt(max(squares / kNeighbours - mean * mean, vec3(0.0)));
        vec3 boxLow = min(max(mean - deviation, low), seen);
        vec3 boxHigh = max(min(mean + deviation, high), seen);
        vec3 unclipped = yCoCg(before);
        vec3 clipped = clipToBox(boxLow, boxHigh, unclipped);
        before = rgb(clipped);
        vec3 boxSize = boxHigh - boxLow;
#else
        vec3 unclipped = before;
        vec3 clipped = clamp(before, low, high);
        before = clipped;
        vec3 boxSize = high - low;
#endif
#if ADAPTIVE_WEIGHT
        // Raised with the speed, then towards 1 as the history lay further outside the box,
        // half way where it lay as far out as the box is wide: a history clipped far is stale.
        float speed = length(from - gl_FragCoord.xy);
        float moving = mix(share, max(share, kMovingShare), clamp(speed / kFastPixels, 0.0, 1.0));
        float off = length(unclipped - clipped);
        float stale = off / (off + length(boxSize) + 1e-4);
        share = max(share, mix(moving, 1.0, stale));
#endif
    } else {
        share = 1.0;
    }
#if RESET_WHERE_TOLD
    if (texelFetch(reset, pixel, 0).r > 0.5) {
        share = 1.0;
    }
#endif
    gl_FragColor = vec4(mix(before, now, share), 1.0);
}
