#pragma once

// Opens, on first use, the headless window and GL context that a benchmark
// program draws with, the way the show opens its own. Mesa's on-disk shader
// cache is switched off (unless MESA_SHADER_CACHE_DISABLE is set already), so
// that compile and link times are measured, not cache look-ups.
void openBenchContext(int width, int height);
