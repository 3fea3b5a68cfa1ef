#include "include/smoothmin.glsl"
