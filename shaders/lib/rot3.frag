// Placeholder: neutral result with the row's final signature; the real row replaces this file.
void rot3(in vec3 p, out mat3 rot)
{
    rot = mat3(1.);
}
