/* gif_error.h - giflib's error codes as the one-line reasons our readers and writers give
 * (for the GIF sources only: it needs gif_lib.h). */
#ifndef VORTICA_GIF_ERROR_H
#define VORTICA_GIF_ERROR_H

#include <gif_lib.h>

#include <string>

/* giflib's text for code, or "not a readable GIF file" for a code it does not know. */
inline std::string GifError(int code) {
    const char *text = GifErrorString(code);
    return text ? text : "not a readable GIF file";
}

#endif /* VORTICA_GIF_ERROR_H */
