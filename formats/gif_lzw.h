/* gif_lzw.h - the LZW image data of one GIF frame.
 *
 * GifLzwEncode appends to *out what follows a frame's image descriptor and colour table: the
 * minimum code size byte, the codes in sub-blocks of at most 255 bytes and the empty block
 * that ends them. Every pixel value must be below 1 << minCodeSize (2..8). The codes follow
 * giflib's encoder (a clear code first, code widths growing as its decoder expects), except
 * that a full table goes on serving for a few hundred codes before the clear code (a
 * deferred clear, which decoders follow by adding no more strings).
 * A pixel whose entry in choice is nonzero may be written as pixels[i] or as alternative
 * (for a GIF frame: a pixel that shows the same either in its colour or transparent); the
 * encoder takes whichever lets the string it is matching go on further (looking a few pixels
 * ahead over either value of each such pixel). choice may be null.
 * It gives up, returning false with *out holding part of the data, as soon as the data grows
 * past limit bytes (SIZE_MAX: never); else true.
 */
#ifndef VORTICA_GIF_LZW_H
#define VORTICA_GIF_LZW_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

bool GifLzwEncode(const uint8_t *pixels, const uint8_t *choice, uint8_t alternative, size_t count, int minCodeSize,
                  size_t limit, std::vector<uint8_t> *out);

#endif /* VORTICA_GIF_LZW_H */
