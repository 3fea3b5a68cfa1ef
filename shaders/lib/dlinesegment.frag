// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void dlinesegment(in vec2 x, in vec2 p1, in vec2 p2, out float d)
{
    d = 1.;
}
