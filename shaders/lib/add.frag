// Placeholder: neutral result with the row's final signature; the real row replaces this file.
void add(in vec2 sda, in vec2 sdb, out vec2 sdf)
{
    sdf = sda;
}
