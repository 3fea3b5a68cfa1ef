// rot3: the rotation Rx(p.x)*Ry(p.y)*Rz(-p.z), applied to column vectors as rot*v.
// The z angle turns the opposite way to the other two.
// Needs nothing.
void rot3(in vec3 p, out mat3 rot)
{
    vec3 cp = cos(p), sp = sin(p);
    // mat3 takes columns; each factor is written here column by column.
    mat3 mx = mat3(1., 0., 0.,
                   0., cp.x, sp.x,
                   0., -sp.x, cp.x);
    mat3 my = mat3(cp.y, 0., -sp.y,
                   0., 1., 0.,
                   sp.y, 0., cp.y);
    mat3 mz = mat3(cp.z, -sp.z, 0.,
                   sp.z, cp.z, 0.,
                   0., 0., 1.);
    rot = mx * my * mz;
}
