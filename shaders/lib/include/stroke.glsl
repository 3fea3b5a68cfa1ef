// stroke: a band of half-width s around the border of the shape with distance d0.
// Needs nothing.
void stroke(in float d0, in float s, out float d)
{
    d = abs(d0) - s;
}
