// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
uniform float iTime;
uniform float iFader0;

void dsmoothvoronoi(in vec2 x, in float sm, out float d, out vec2 z)
{
    d = 1.;
    z = vec2(0.);
}
