// hash33: a 3D-to-3D hash without sine, in [0, 1)^3.
void hash33(in vec3 p3, out vec3 d)
{
    p3 = fract(p3 * vec3(.1031, .1030, .0973));
    p3 += dot(p3, p3.yxz + 33.33);
    d = fract((p3.xxy + p3.yxx) * p3.zyx);
}
