/* web_api.h - the browser playground's host of the engine, as plain C functions for the page.
 *
 * The page's worker calls these through the WebAssembly module; files travel through the
 * module's in-memory file system (the worker writes what the user opened, reads back what
 * was written). Like the command-line host, this host holds one source animation
 * (SourceAnimation), keeps the settings in the engine's setting variables and serves the
 * build's HostCallback with the task recorder (apps/common). It allows true colour and
 * supercompression.
 *
 * Results: 1 done, 0 failed; after a failure vx_last_error() names the reason in the words
 * the user sees. Texts returned (JSON, messages) live until the next call of the same
 * function. Nothing here is called from more than one thread.
 *
 * Warnings: what the command line would print as a warning (part of a file left out, a
 * settings line skipped, an option that cannot act) is kept, one line each, until
 * vx_take_warnings() hands the lines over and forgets them.
 *
 *   vx_open(path, name)   reads a .gif, .png or .anm file into the source animation, which
 *                         replaces the one held only when the file is valid and its
 *                         transparent pixels can be composed over the background colour
 *                         within the memory ceiling (else the message names the need). FileNamePath
 *                         becomes name. A new source forgets the last result (also
 *                         vx_open_sample).
 *   vx_open_sample()      the built-in sample animation as the source.
 *   vx_source_json()      {"loaded", "width", "height", "frames", "hasPalette", "name"}:
 *                         hasPalette when the palette list offers "Match original".
 *   vx_effects_json()     the effect table: per effect its index, name, style and parameters
 *                         (key, kind "scroll"/"check"/"list", control id, label, range and
 *                         template default, value-display offset, list items).
 *   vx_settings_json()    every readable setting (numbers as unsigned decimals, texts as
 *                         strings) and CustomPalette.
 *   vx_set_setting(key, value)  one setting as a line of the settings file would set it
 *                         (CustomPalette too); 0 for a key no setting has.
 *   vx_set_dither_rounding(rounding)  how the builds' dither rounds its error shares
 *                         (DitherRounding, image/dither.h: 0 floor, the plug-in's dither and
 *                         the default; 1 nearest; 2 toward zero); 0 for any other value.
 *   vx_preview(frame)     the selected effect on the source's frame (0: the preview frame,
 *                         exactly as the plug-in's preview makes it; others: that frame
 *                         through the same kernel), into the image buffer.
 *   vx_build(test)        RunBuild with the settings, the task recorder receiving the frames;
 *                         StatusText and Progress reach the page as they happen. The last
 *                         result is forgotten first.
 *                         Both refuse, before any work, what would not fit below the module's
 *                         memory ceiling (a build holds every frame filtered at 24 bits and
 *                         the frames handed over); the message names the need, what is free
 *                         and what to do.
 *   vx_result_count(), vx_result_delay(i), vx_result_true_colour()  what the last build gave.
 *   vx_result_frame(i)    result frame i as the animation shows it (transparent pixels keep
 *                         the frame before; in frame 0 they have alpha 0), into the image
 *                         buffer.
 *   vx_write_result(path) the last build as .gif, .png frames or .anm (as `vortica apply`
 *                         writes them); a .gif of true-colour frames is refused. A path
 *                         ending in .zip gets the .png frames in one .zip (frames_zip.h).
 *   vx_read_document(path), vx_write_document(path)  effect documents.
 *   vx_read_settings(path, name), vx_write_settings(path)  settings files; the lines no
 *                         setting took are warnings, named after name (null: path).
 *   vx_close()            frees the source animation and the last result.
 *   vx_image_rgba(), vx_image_width(), vx_image_height()  the image buffer: red, green,
 *                         blue, alpha per pixel, top row first.
 */
#ifndef VORTICA_WEB_API_H
#define VORTICA_WEB_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

const char *vx_last_error(void);
const char *vx_take_warnings(void);
int32_t vx_open(const char *path, const char *name);
int32_t vx_open_sample(void);
const char *vx_source_json(void);
const char *vx_effects_json(void);
const char *vx_settings_json(void);
int32_t vx_set_setting(const char *key, const char *value);
int32_t vx_set_dither_rounding(int32_t rounding);
int32_t vx_preview(int32_t frame);
int32_t vx_build(int32_t test);
int32_t vx_result_count(void);
int32_t vx_result_delay(int32_t index);
int32_t vx_result_true_colour(void);
int32_t vx_result_frame(int32_t index);
int32_t vx_write_result(const char *path);
int32_t vx_read_document(const char *path);
int32_t vx_write_document(const char *path);
int32_t vx_read_settings(const char *path, const char *name);
int32_t vx_write_settings(const char *path);
void vx_close(void);
uint8_t *vx_image_rgba(void);
int32_t vx_image_width(void);
int32_t vx_image_height(void);

#ifdef __cplusplus
}
#endif

#endif /* VORTICA_WEB_API_H */
