/*
 * Uploads the font blob as a 26 x 26 RGBA8 texture (2704 bytes), sampled nearest with repeat; its
 * handle stays in fontTexture.
 */
#include "gpu/font_texture.h"

#include "data/font_blob.h"
#include "platform/console.h"
#include "platform/gl.h"

uint32_t fontTexture = 0;

void uploadFontTexture()
{
    constexpr int width = 26;
    printMessage("font texture width is: %d\n", width);
    glGenTextures(1, &fontTexture);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Each row is 26 x 4 = 104 bytes, a multiple of 4, so the blob is read with no padding
    // skipped.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, width, 0, GL_RGBA, GL_UNSIGNED_BYTE, fontBlob);
}
