// rand: a pseudo-random value in [0, 1) per point.
// Needs nothing.
void rand(in vec2 x, out float n)
{
    n = fract(sin(dot(x + 400., vec2(12.9898, 78.233))) * 43758.5453);
}
