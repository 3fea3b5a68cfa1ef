#version 130
#include "include/dlinesegment.glsl"
