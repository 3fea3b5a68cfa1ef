// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
uniform float iTime;

void dfestrane(in vec2 x, in float r, out float dst)
{
    dst = 1.;
}
