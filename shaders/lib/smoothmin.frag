// Placeholder: neutral result with the row's final signature; the real row replaces this file.
void smoothmin(in float a, in float b, in float k, out float dst)
{
    dst = min(a, b);
}
