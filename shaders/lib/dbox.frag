#version 130
#include "include/dbox.glsl"
