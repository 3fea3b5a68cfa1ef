#include "include/zextrude.glsl"
