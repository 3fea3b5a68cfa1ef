#version 130
void dbox(in vec2 x, in vec2 b, out float d);

// drhomboid: the rectangle with half extents b, sheared sideways so that its top
// edge moves by tilt/2 to the right and its bottom edge by tilt/2 to the left.
void drhomboid(in vec2 x, in vec2 b, in float tilt, out float dst)
{
    x.x -= tilt / 2. / b.y * x.y;
    dbox(x, b, dst);
}
