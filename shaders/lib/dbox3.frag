#version 130
#include "include/dbox3.glsl"
