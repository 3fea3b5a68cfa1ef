#version 130
uniform float iTime;
uniform float iFader0;

void rand(in vec2 x, out float n);
void smoothmin(in float a, in float b, in float k, out float dst);

#include "include/dsmoothvoronoi.glsl"
