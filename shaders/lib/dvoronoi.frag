// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void dist(in vec2 a, in vec2 b, out float d)
{
    d = 1.;
}

void nearest_controlpoint(in vec2 x, out vec2 p)
{
    p = vec2(0.);
}

void dvoronoi(in vec2 x, out float d, out vec2 p, out float control_distance)
{
    d = 1.;
    p = vec2(0.);
    control_distance = 1.;
}
