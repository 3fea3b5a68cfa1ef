// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void dboxvantrel(in vec3 x, in float size, out vec2 sdf)
{
    sdf = vec2(1., 0.);
}
