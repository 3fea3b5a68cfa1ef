// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
uniform vec2 iResolution;

void addwindow(in vec2 uv, inout vec3 col, in vec2 dimensions)
{
}
