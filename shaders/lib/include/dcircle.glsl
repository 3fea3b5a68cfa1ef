// dcircle: signed distance to the unit circle; callers scale and shift the argument.
// Needs nothing.
void dcircle(in vec2 x, out float d)
{
    d = length(x) - 1.;
}
