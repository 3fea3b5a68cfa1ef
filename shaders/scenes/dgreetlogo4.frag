// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void dgreetlogo4(in vec2 x, out float d)
{
    d = 1.;
}
