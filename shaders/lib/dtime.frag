// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void dtime(in vec2 x, in float num, in float size, out float dst)
{
    dst = 1.;
}
