#version 440
// The Gaussian-blurred shadow of a rounded rectangle, computed in closed form: exact across
// the rectangle, and integrated in a few steps along it where the corners round it off.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;  // the effect's own size
    vec4 box;       // the rectangle within it: left, top, right, bottom
    float sigma;    // the blur's standard deviation
    float corner;   // the rectangle's corner radius
    vec4 color;     // premultiplied, as the effect passes colours
};

const int steps = 6;

vec2 erf(vec2 x)
{
    vec2 s = sign(x);
    vec2 a = abs(x);
    x = 1.0 + (0.278393 + (0.230389 + 0.078108 * (a * a)) * a) * a;
    x *= x;
    return s - s / (x * x);
}

float gaussian(float x)
{
    return exp(-(x * x) / (2.0 * sigma * sigma)) / (2.5066282746 * sigma);
}

// The blurred coverage across one row of the rectangle, `y` from its centre.
float row(float x, float y, vec2 halfSize)
{
    float delta = min(halfSize.y - corner - abs(y), 0.0);
    float curved = halfSize.x - corner + sqrt(max(0.0, corner * corner - delta * delta));
    vec2 integral = 0.5 + 0.5 * erf((x + vec2(-curved, curved)) * (0.7071067812 / sigma));
    return integral.y - integral.x;
}

void main()
{
    vec2 point = qt_TexCoord0 * itemSize;
    vec2 halfSize = (box.zw - box.xy) * 0.5;
    point -= (box.xy + box.zw) * 0.5;

    float coverage;
    vec2 inside = halfSize - vec2(corner + 3.0 * sigma);
    if (all(lessThan(abs(point), inside))) {
        coverage = 1.0; // deep inside: nothing of the blur reaches here
    } else {
        float low = point.y - halfSize.y;
        float high = point.y + halfSize.y;
        float start = clamp(-3.0 * sigma, low, high);
        float end = clamp(3.0 * sigma, low, high);
        float stride = (end - start) / float(steps);
        float y = start + stride * 0.5;
        coverage = 0.0;
        for (int i = 0; i < steps; ++i) {
            coverage += row(point.x, point.y - y, halfSize) * gaussian(y) * stride;
            y += stride;
        }
    }
    fragColor = color * (coverage * qt_Opacity);
}
