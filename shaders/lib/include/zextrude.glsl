// zextrude: extrudes the 2D distance d2d along z into a slab of full height h,
// centred on z = 0.
// Needs nothing.
void zextrude(in float z, in float d2d, in float h, out float d)
{
    vec2 w = vec2(d2d, abs(z) - h / 2.);
    d = min(max(w.x, w.y), 0.) + length(max(w, 0.));
}
