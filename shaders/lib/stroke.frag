#include "include/stroke.glsl"
