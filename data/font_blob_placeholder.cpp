// Placeholder: an empty font (no glyphs, no strings); the font compiler's
// output replaces this file.
#include "data/font_blob.h"

extern const unsigned char fontBlob[fontBlobSize] = {};
