// smoothmin: the cubic polynomial smooth minimum of a and b with blend width k.
// Equals min(a, b) where they differ by k or more and dips by k/6 where they meet.
// Needs nothing.
void smoothmin(in float a, in float b, in float k, out float dst)
{
    float h = max(k - abs(a - b), 0.) / k;
    dst = min(a, b) - h * h * h * k / 6.;
}
