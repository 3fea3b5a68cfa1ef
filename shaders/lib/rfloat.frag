// Placeholder: neutral result with the row's final signature; the real row replaces this file.
#version 130
void rfloat(in float off, out float val)
{
    val = 0.;
}
