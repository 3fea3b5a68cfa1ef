// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void dbox3(in vec3 x, in vec3 b, out float d)
{
    d = 1.;
}
