// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void lfnoise(in vec2 t, out float n)
{
    n = 0.;
}
