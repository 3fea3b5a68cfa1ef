#include "include/add.glsl"
