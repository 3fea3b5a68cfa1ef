// Placeholder: neutral result with the row's final signature; the real row replaces this file.
void stroke(in float d0, in float s, out float d)
{
    d = 1.;
}
