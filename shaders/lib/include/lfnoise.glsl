// lfnoise: smooth value noise in [-1, 1] on the unit lattice.
// Needs rand (defined or declared before this text).
void lfnoise(in vec2 t, out float n)
{
    vec2 i = floor(t);
    vec2 f = smoothstep(0., 1., fract(t));
    float r00, r10, r01, r11;
    rand(i, r00);
    rand(i + vec2(1., 0.), r10);
    rand(i + vec2(0., 1.), r01);
    rand(i + vec2(1., 1.), r11);
    float u = -1. + 2. * mix(r00, r01, f.y);
    float w = -1. + 2. * mix(r10, r11, f.y);
    n = mix(u, w, f.x);
}
