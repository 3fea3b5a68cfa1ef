// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void rand(in vec2 x, out float n)
{
    n = 0.;
}
