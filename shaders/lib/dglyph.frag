#version 130
// dglyph: signed distance to the glyph of character code `ordinal`, centred at
// the origin and scaled by `size`. Characters the font lacks draw nothing (1.).
// The glyph's plain strokes meet with hard joins; its smooth strokes are merged
// into them with a smooth minimum, which rounds the joins into fillets.
const vec3 c = vec3(1., 0., -1.);

void rfloat(in float off, out float val);
void dbox(in vec2 x, in vec2 b, out float d);
void dlinesegment(in vec2 x, in vec2 p1, in vec2 p2, out float d);
void stroke(in float d0, in float s, out float d);
void smoothmin(in float a, in float b, in float k, out float dst);

void dglyph(in vec2 x, in float ordinal, in float size, out float dst)
{
    // Outside the glyph's square no font word is read.
    float b;
    dbox(x, 2. * size * c.xx, b);
    if(b > 0.)
    {
        dst = b + .5 * size;
        return;
    }

    // The directory: (character code, word index of the record) pairs from word 2.
    float nglyphs, code, offset = 0.;
    rfloat(1., nglyphs);
    for(float i = 0.; i < nglyphs; i += 1.)
    {
        rfloat(2. + 2. * i, code);
        if(floor(code) == ordinal)
        {
            rfloat(3. + 2. * i, offset);
            offset = floor(offset);
            break;
        }
    }
    if(offset == 0.)
    {
        dst = 1.;
        return;
    }

    // The record: L plain segments, then M smooth segments, four words each.
    float n, da, d = 1., q = 1.;
    vec4 s;
    rfloat(offset, n);
    n = floor(n);
    for(float i = 0.; i < n; i += 1.)
    {
        float o = offset + 1. + 4. * i;
        rfloat(o, s.x);
        rfloat(o + 1., s.y);
        rfloat(o + 2., s.z);
        rfloat(o + 3., s.w);
        dlinesegment(x, size * s.xy, size * s.zw, da);
        d = min(d, da);
    }
    stroke(d, .2 * size, d);

    offset += 1. + 4. * n;
    rfloat(offset, n);
    n = floor(n);
    for(float i = 0.; i < n; i += 1.)
    {
        float o = offset + 1. + 4. * i;
        rfloat(o, s.x);
        rfloat(o + 1., s.y);
        rfloat(o + 2., s.z);
        rfloat(o + 3., s.w);
        dlinesegment(x, size * s.xy, size * s.zw, da);
        q = min(q, da);
    }
    stroke(q, .2 * size, q);

    smoothmin(d, q, .1 * size, dst);
}
