// Placeholder: neutral result with the row's final signature; the real row replaces this file.
void normal(in vec3 x, out vec3 n, in float dx)
{
    n = vec3(0., 0., 1.);
}
