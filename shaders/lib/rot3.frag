#include "include/rot3.glsl"
