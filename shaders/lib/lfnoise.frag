#version 130
void rand(in vec2 x, out float n);

#include "include/lfnoise.glsl"
