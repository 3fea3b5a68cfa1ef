// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
uniform float iFontWidth;
uniform sampler2D iFont;

void rshort(in float off, out float val)
{
    val = 0.;
}
