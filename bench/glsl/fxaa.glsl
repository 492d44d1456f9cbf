// A post-process anti-aliasing filter of the FXAA kind, on one picture and nothing else: find
// the pixels where luma jumps, tell whether the edge through each runs across or along, follow
// it both ways to where it ends, and blend the pixel with its neighbour across the edge by how
// near it lies to the nearer end, as a staircase's steps are blended into a ramp. A pixel that
// stands out from all its neighbours (a sub-pixel feature) is blended by how much it does.
// Compiled after the version line and srgb.glsl.
uniform sampler2D picture;  // filtered bilinearly, clamped at its borders
uniform vec2 texel;         // one pixel, in texture coordinates
// Whether the picture decodes to linear light (an sRGB texture): then luma is taken as the
// square root of the linear one, near enough to perceived lightness, and the result encoded.
uniform bool linearLight;

// Contrast below this fraction of the brightest neighbour, or below the absolute floor, is no
// edge: flat and dark areas pass untouched.
const float kRelativeThreshold = 0.125;
const float kAbsoluteThreshold = 0.0312;
// How much of the sub-pixel blend to apply: 1 blurs lone pixels fully.
const float kSubpixelAmount = 0.75;
// The search along the edge: steps of growing length, in pixels, up to about 24 each way.
const int kSearchSteps = 10;
const float kStepLengths[10] = float[](1.0, 1.0, 1.0, 1.5, 2.0, 2.0, 2.0, 2.0, 4.0, 8.0);

float luma(vec3 rgb)
{
    float y = dot(rgb, vec3(0.299, 0.587, 0.114));
    return linearLight ? sqrt(y) : y;
}

float lumaAt(vec2 position)
{
    return luma(textureLod(picture, position, 0.0).rgb);
}

// The mean luma of the two pixels either side of `position`, a point on the line between them
// (`halfAcross` from each). Bilinear filtering gives it in one fetch when luma is linear in
// the stored values; the square root of linear light is not, so then each pixel is fetched.
float lumaBetween(vec2 position, vec2 halfAcross)
{
    if (!linearLight) {
        return lumaAt(position);
    }
    return 0.5 * (lumaAt(position - halfAcross) + lumaAt(position + halfAcross));
}

vec4 result(vec3 rgb)
{
    return vec4(linearLight ? encodeSrgb(rgb) : rgb, 1.0);
}

void main()
{
    vec2 centre = gl_FragCoord.xy * texel;
    vec3 colour = textureLod(picture, centre, 0.0).rgb;
    float m = luma(colour);
    float n = luma(textureLodOffset(picture, centre, 0.0, ivec2(0, 1)).rgb);
    float s = luma(textureLodOffset(picture, centre, 0.0, ivec2(0, -1)).rgb);
    float e = luma(textureLodOffset(picture, centre, 0.0, ivec2(1, 0)).rgb);
    float w = luma(textureLodOffset(picture, centre, 0.0, ivec2(-1, 0)).rgb);
    float darkest = min(m, min(min(n, s), min(e, w)));
    float brightest = max(m, max(max(n, s), max(e, w)));
    float contrast = brightest - darkest;
    if (contrast < max(kAbsoluteThreshold, brightest * kRelativeThreshold)) {
        gl_FragColor = result(colour);
        return;
    }

    float ne = luma(textureLodOffset(picture, centre, 0.0, ivec2(1, 1)).rgb);
    float nw = luma(textureLodOffset(picture, centre, 0.0, ivec2(-1, 1)).rgb);
    float se = luma(textureLodOffset(picture, centre, 0.0, ivec2(1, -1)).rgb);
    float sw = luma(textureLodOffset(picture, centre, 0.0, ivec2(-1, -1)).rgb);

    // Sub-pixel aliasing: how far the pixel stands from the mean of its neighbourhood, relative
    // to the contrast there, eased so that small differences blend little.
    float neighbourhood = (2.0 * (n + s + e + w) + (ne + nw + se + sw)) / 12.0;
    float standing = clamp(abs(neighbourhood - m) / contrast, 0.0, 1.0);
    float eased = smoothstep(0.0, 1.0, standing);
    float subpixelBlend = eased * eased * kSubpixelAmount;

    // The edge runs along x (a horizontal edge) when luma changes more from row to row than
    // from column to column, each measured by second differences over the 3 x 3 block.
    float rowToRow = abs(nw - 2.0 * w + sw) + 2.0 * abs(n - 2.0 * m + s) + abs(ne - 2.0 * e + se);
    float columnToColumn =
        abs(nw - 2.0 * n + ne) + 2.0 * abs(w - 2.0 * m + e) + abs(sw - 2.0 * s + se);
    bool horizontal = rowToRow >= columnToColumn;

    // Across the edge: towards the neighbour whose luma differs more from the pixel's.
    float before = horizontal ? s : w;
    float after = horizontal ? n : e;
    bool towardsBefore = abs(before - m) >= abs(after - m);
    float across = (horizontal ? texel.y : texel.x) * (towardsBefore ? -1.0 : 1.0);
    float edgeLuma = 0.5 * (m + (towardsBefore ? before : after));
    float endContrast = 0.25 * max(abs(before - m), abs(after - m));

    // Along the edge, on the line between the pixel and that neighbour: the edge ends where
    // the two rows' (or columns') mean luma leaves the edge's.
    vec2 halfAcross = horizontal ? vec2(0.0, 0.5 * across) : vec2(0.5 * across, 0.0);
    vec2 onEdge = centre + halfAcross;
    vec2 along = horizontal ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
    vec2 back = onEdge - along;
    vec2 ahead = onEdge + along;
    float backLuma = lumaBetween(back, halfAcross) - edgeLuma;
    float aheadLuma = lumaBetween(ahead, halfAcross) - edgeLuma;
    bool backDone = abs(backLuma) >= endContrast;
    bool aheadDone = abs(aheadLuma) >= endContrast;
    for (int i = 1; i < kSearchSteps && !(backDone && aheadDone); ++i) {
        if (!backDone) {
            back -= along * kStepLengths[i];
            backLuma = lumaBetween(back, halfAcross) - edgeLuma;
            backDone = abs(backLuma) >= endContrast;
        }
        if (!aheadDone) {
            ahead += along * kStepLengths[i];
            aheadLuma = lumaBetween(ahead, halfAcross) - edgeLuma;
            aheadDone = abs(aheadLuma) >= endContrast;
        }
    }

    float backDistance = horizontal ? centre.x - back.x : centre.y - back.y;
    float aheadDistance = horizontal ? ahead.x - centre.x : ahead.y - centre.y;
    bool backNearer = backDistance < aheadDistance;
    float nearer = min(backDistance, aheadDistance);
    float span = backDistance + aheadDistance;
    // The nearer end only bends the edge towards this pixel when the luma there moves the
    // other way from the pixel's own: otherwise the pixel lies on the step's flat side.
    bool pixelDarker = m < edgeLuma;
    bool endDarker = (backNearer ? backLuma : aheadLuma) < 0.0;
    float edgeBlend = pixelDarker != endDarker ? 0.5 - nearer / span : 0.0;

    float blend = max(edgeBlend, subpixelBlend);
    vec2 blended = centre + (horizontal ? vec2(0.0, blend * across) : vec2(blend * across, 0.0));
    gl_FragColor = result(textureLod(picture, blended, 0.0).rgb);
}
