// Placeholder: neutral result with the row's final signature; the real row replaces this file.
void hash33(in vec3 p3, out vec3 d)
{
    d = vec3(0.);
}
