// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void drhomboid(in vec2 x, in vec2 b, in float tilt, out float dst)
{
    dst = 1.;
}
