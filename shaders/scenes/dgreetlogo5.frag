// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void dear(in vec2 x, out float d)
{
    d = 1.;
}

void dgreetlogo5(in vec2 x, out float d)
{
    d = 1.;
}
