// sm: the anti-aliased coverage of a 2D shape with signed distance d, in units
// where the screen height is 1: 1 deeper than 1.5 pixels inside, 0 beyond 1.5
// pixels outside. This is smoothstep(w, -w, d) written out, since smoothstep
// with falling edges is left undefined by GLSL.
// Needs uniform vec2 iResolution, declared by the including row.
float sm(in float d)
{
    float w = 1.5 / iResolution.y;
    float t = clamp((d - w) / (-w - w), 0., 1.);
    return t * t * (3. - 2. * t);
}
