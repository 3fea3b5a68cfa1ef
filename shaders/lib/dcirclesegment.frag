// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void dcirclesegment(in vec2 x, in float R, in float p0, in float p1, out float d)
{
    d = 1.;
}
