#version 130
#include "include/dcircle.glsl"
