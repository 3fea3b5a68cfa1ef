#pragma once

#include <cstdint>

// The font texture, 0 until uploaded.
extern uint32_t fontTexture;

// Uploads the font blob as the 26 x 26 RGBA8 font texture (fontTexture) that
// the text-drawing passes read on texture unit 1.
void uploadFontTexture();
