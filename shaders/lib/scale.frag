// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void scale(in float iTime, out float s)
{
    s = 0.;
}
