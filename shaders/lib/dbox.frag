// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void dbox(in vec2 x, in vec2 b, out float d)
{
    d = 1.;
}
