#version 130
#include "include/rand.glsl"
