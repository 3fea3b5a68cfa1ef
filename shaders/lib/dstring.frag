// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void dstring(in vec2 x, in float ordinal, in float size, out float dst)
{
    dst = 1.;
}
