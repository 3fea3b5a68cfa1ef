// Placeholder: neutral result with the row's final signature; the real row replaces this file.
void zextrude(in float z, in float d2d, in float h, out float d)
{
    d = 1.;
}
