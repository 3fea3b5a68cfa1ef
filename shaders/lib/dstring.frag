#version 130
// dstring: signed distance to string `ordinal` of the font's string table.
// Characters sit in cells of width 2 size; the anchor is the centre of the
// second character's cell, so character j is centred at ((2j - 2) size, 0).
// Only the glyph of the cell under the sample point is evaluated.
void rfloat(in float off, out float val);
void dbox(in vec2 x, in vec2 b, out float d);
void dglyph(in vec2 x, in float ordinal, in float size, out float dst);

void dstring(in vec2 x, in float ordinal, in float size, out float dst)
{
    float table, nstrings;
    rfloat(0., table);
    table = floor(table);
    rfloat(table, nstrings);
    nstrings = floor(nstrings);
    if(ordinal >= nstrings)
    {
        dst = 1.;
        return;
    }

    float start, len;
    rfloat(table + 1. + 2. * ordinal, start);
    start = floor(start);
    rfloat(table + 2. + 2. * ordinal, len);
    len = floor(len);

    // The point in its cell, and the cell's number.
    vec2 p = mod(x - size, 2. * size) - size;
    float cell = ceil((x.x - p.x + size) / (2. * size));

    // The box of exactly the string's cells.
    float b;
    dbox(x - vec2((len - 3.) * size, 0.), vec2(len * size, size), b);
    if(b > 0.)
    {
        dst = b + .5 * size;
        return;
    }

    float code;
    rfloat(start + cell, code);
    dglyph(p, floor(code), .7 * size, dst);
}
