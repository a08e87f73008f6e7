// The browser playground's host of the engine: the page's worker calls these functions.
#include "apps/web/web_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/heap.h>
#include <malloc.h>
#endif

#include "formats/image_files.h"
#include "apps/common/palette_names.h"
#include "apps/common/sample_animation.h"
#include "apps/common/settings_lines.h"
#include "apps/common/task_output.h"
#include "apps/common/task_recorder.h"
#ifdef VORTICA_WEB_ZIP
#include "apps/web/frames_zip.h"
#endif
#include "effects/document.h"
#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "image/dib.h"
#include "image/dither.h"
#include "image/palette.h"
#include "pipeline/run_build.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

#ifdef __EMSCRIPTEN__
// The build's StatusText and Progress go to the page while the build runs (the worker
// posts them on, so the page's progress bar moves although the worker is busy).
EM_JS(void, vx_js_status, (const char *text), {
    if (Module.onStatus) Module.onStatus(UTF8ToString(text));
});
// Counts cross to JavaScript as doubles, its native number type, which holds whole numbers exactly
// up to 2^53.
EM_JS(void, vx_js_progress, (double step, double total), {
    if (Module.onProgress) Module.onProgress(step, total);
});
#else
// Outside Emscripten there is no page to tell, so these empty versions let the same code build and
// run natively.
static void vx_js_status(const char *) {}
static void vx_js_progress(double, double) {}
#endif

namespace {

const char kOpenFailed[] = "The animation you have selected could not be opened.";
const char kComposeFailed[] = "Memory error: the source cannot be composed over the background colour. Open a smaller animation.";

std::string lastError;
std::string warnings;  // lines for the user since vx_take_warnings last gave them
std::string sourceName;
// The animation as opened, transparent pixels kept; SourceAnimation is it, or, when it has
// transparent pixels, a copy composed over the background colour the effects use (as the
// command line composes it), made again when that colour changes.
HGLOBAL openedSource = nullptr;
COLORREF composedOver = 0;
TaskRecorder recorder;
bool recorderReady = false;
int32_t ditherRounding = DitherFloor;

// The image buffer the page reads: RGBA, top row first.
std::vector<uint8_t> imageRgba;
int32_t imageWidth = 0, imageHeight = 0;

// Result frames composed so far, for playing them in order without starting over each time.
std::vector<uint8_t> resultCanvas;
// Index of the last frame drawn into resultCanvas, or -1 when the canvas holds nothing usable.
int32_t resultComposed = -1;

// Returns 0 so that a failing function can store its message and leave in one statement.
int32_t Fail(const std::string &text) {
    lastError = text;
    return 0;
}

void Warn(const std::string &text) {
    warnings += text;
    warnings += '\n';
}

void JsonString(std::string *out, const char *text) {
    out->push_back('"');
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out->push_back('\\');
            out->push_back((char)*p);
        } else if (*p < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", *p);
            out->append(escape);
        } else {
            out->push_back((char)*p);
        }
    }
    out->push_back('"');
}

void JsonNumber(std::string *out, long long value) { out->append(std::to_string(value)); }

void FreeSource() {
    // Both variables may hold the same handle; the comparison keeps that block from being freed
    // twice.
    if (SourceAnimation && SourceAnimation != openedSource) GlobalFree(SourceAnimation);
    if (openedSource) GlobalFree(openedSource);
    SourceAnimation = openedSource = nullptr;
}

// SourceAnimation composed over the current background colour; false when out of memory.
bool ComposeSource() {
    if (!openedSource || !AnimationHasOpacity(openedSource)) return true;
    const COLORREF background = EffectBackgroundColor();
    if (SourceAnimation && SourceAnimation != openedSource && composedOver == background) return true;
    // The old copy goes first: two at once may not fit.
    if (SourceAnimation && SourceAnimation != openedSource) GlobalFree(SourceAnimation);
    SourceAnimation = openedSource;
    HGLOBAL composed = ComposeOntoBackground(openedSource, background);
    if (!composed) return false;
    SourceAnimation = composed;
    composedOver = background;
    return true;
}

// Drops the recorded frames and the composed canvas together, because resultComposed would
// otherwise refer to frames that are gone. The image buffer is left alone, so the last picture can
// still be read.
void ForgetResult() {
    if (recorderReady) ResetTaskRecorder(&recorder);
    resultCanvas.clear();
    resultComposed = -1;
}

// A new source: the last result was made from the old one and goes with it.
void ReplaceSource(HGLOBAL block, const std::string &name) {
    ForgetResult();
    FreeSource();
    SourceAnimation = openedSource = block;
    ComposeSource();  // measured by SourceComposes before
    sourceName = name;
    std::memset(FileNamePath, 0, SettingTextSize);
    std::strncpy(FileNamePath, name.c_str(), SettingsPathMaximum);
}

// Any PackedDib into the image buffer. A pixel with the transparent index (-1: none) keeps
// what the buffer holds when drawing over it, and is see-through in a first frame, as a GIF
// viewer shows it.
bool DrawIntoBuffer(HGLOBAL image, int32_t transparentIndex, bool over) {
    const void *p = image ? GlobalLock(image) : nullptr;
    if (!p) return false;
    const BITMAPINFOHEADER *header = DibHeader(p);
    const int32_t width = header->biWidth, height = header->biHeight;
    const bool paletted = header->biBitCount <= 8;
    RgbPalette table = {};
    if (paletted) DibColourTable(p, table);
    // A fresh drawing or a change of size starts from an all-zero, fully see-through buffer.
    // Clearing over makes the loop treat the image as a first frame.
    if (!over || width != imageWidth || height != imageHeight) {
        imageWidth = width;
        imageHeight = height;
        imageRgba.assign((size_t)width * height * 4, 0);
        over = false;
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // For a paletted image this is a palette index; for a deeper one it is the colour
            // itself, taken apart with GetRValue and its companions below.
            const int32_t value = GetDibPixel(p, x, y);
            const bool transparent = paletted && value == transparentIndex;
            if (over && transparent) continue;
            // Four bytes per pixel, rows packed without padding: in an image 10 wide, pixel (3, 2)
            // starts at byte (2 * 10 + 3) * 4 = 92.
            uint8_t *out = &imageRgba[((size_t)y * width + x) * 4];
            if (paletted) {
                const RgbTriple &c = table[value & 0xFF];
                out[0] = c.red, out[1] = c.green, out[2] = c.blue;
            } else {
                out[0] = GetRValue((uint32_t)value), out[1] = GetGValue((uint32_t)value), out[2] = GetBValue((uint32_t)value);
            }
            out[3] = transparent ? 0 : 255;
        }
    GlobalUnlock(image);
    return true;
}

// Memory: the module's heap has a fixed ceiling, and running into it mid-way leaves the
// user with a bare "Memory error". Work whose need is known is measured first.
constexpr double kMiB = 1024.0 * 1024.0;

uint64_t DibBytes(int32_t bits, int32_t width, int32_t height) {
    const int32_t stride = DibStride(bits, width);
    return stride < 0 ? UINT64_MAX / 4 : (uint64_t)stride * (uint64_t)height + 40 + (bits <= 8 ? 1024 : 0);
}

// The heap's ceiling and what is in use now (natively: no ceiling).
uint64_t HeapLimit() {
#ifdef __EMSCRIPTEN__
    return emscripten_get_heap_max();
#else
    return UINT64_MAX / 4;
#endif
}

uint64_t HeapInUse() {
#ifdef __EMSCRIPTEN__
    return (uint64_t)(uint32_t)mallinfo().uordblks;
#else
    return 0;
#endif
}

std::string MiBText(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB", (double)bytes / kMiB);
    return text;
}

// Whether `need` more bytes fit below the ceiling, with room for what is not counted; if
// not, the reason as the user reads it, naming the need, what is free and what to do.
bool FitsInMemory(uint64_t need, const char *what, const char *remedy) {
    const uint64_t limit = HeapLimit(), used = HeapInUse();
    const uint64_t room = used < limit ? (limit - used) / 10 * 9 : 0;
    if (need <= room) return true;
    lastError = std::string(what) + " needs about " + MiBText(need) + " of memory, but only " + MiBText(room) +
                " of the playground's limit of " + MiBText(limit) + " are free (" + MiBText(used) +
                " are in use, most of it by the source animation). " + remedy;
    return false;
}

struct SourceSize {
    int32_t width = 0, height = 0, frames = 0;
};

SourceSize SourceDimensions() {
    SourceSize size;
    AnimationHeader header;
    if (!ReadAnimationHeader(SourceAnimation, &header)) return size;  // none, or not a whole header
    size.frames = (int32_t)header.frameCount;
    size.width = (int32_t)header.width;
    size.height = (int32_t)header.height;
    return size;
}

// A build holds every filtered frame at 24 bits until the palette is made, then the frames
// handed over (24-bit in true colour, else 8-bit), and a frame or two in flight.
uint64_t BuildNeed(const SourceSize &size, bool trueColour) {
    const uint64_t filtered = DibBytes(24, size.width, size.height);
    const uint64_t handed = trueColour ? filtered : DibBytes(8, size.width, size.height);
    return (uint64_t)size.frames * (filtered + handed) + 2 * filtered;
}

// Composing an animation holds its frames composed (24-bit where they carry opacity, others
// as they are) and then the animation made of them.
uint64_t ComposeNeed(HGLOBAL animation) {
    if (!AnimationHasOpacity(animation)) return 0;
    uint64_t frames = 0;
    ForEachAnimationFrame(
        animation,
        [](void *context, const AnimationFrameChunk *frame) -> int32_t {
            const BITMAPINFOHEADER &h = frame->header;
            *static_cast<uint64_t *>(context) += h.biBitCount == 32 ? DibBytes(24, h.biWidth, h.biHeight) : frame->bitmapSize;
            return 1;
        },
        &frames);
    return 2 * frames;
}

void OnStatus(void *, const char *text) { vx_js_status(text); }
void OnProgress(void *, int64_t step, int64_t total) { vx_js_progress((double)step, (double)total); }
// The build's messages are stored, not shown; a later one replaces an earlier one, and vx_build
// reports the last if the build fails.
void OnMessage(void *, int32_t, const char *text) { lastError = text; }

// Whether the source carries a global palette with entries ("Match original").
bool SourceHasPalette() {
    AnimationHeader header;
    return ReadAnimationHeader(SourceAnimation, &header) && header.paletteCount > 0;
}

// The lines of a settings file that no setting took, as the command line reports them (the
// first few of a file that is no settings file at all).
struct SettingsReading {
    std::string name;
    int32_t applied = 0, skipped = 0;
};
constexpr int32_t kSkippedLinesShown = 5;

void NoteSettingLine(void *context, int32_t number, const char *piece, int32_t applied) {
    auto *reading = static_cast<SettingsReading *>(context);
    if (applied) reading->applied++;
    const std::string skipped = SkippedSettingLine(number, piece, applied);
    if (skipped.empty()) return;
    if (++reading->skipped <= kSkippedLinesShown) Warn(reading->name + ": " + skipped);
}

}  // namespace

extern "C" {

// The pointer is into lastError, so the page must copy the text before a further call changes it.
const char *vx_last_error(void) { return lastError.c_str(); }

const char *vx_take_warnings(void) {
    static std::string taken;
    taken.swap(warnings);
    warnings.clear();
    return taken.c_str();
}

int32_t vx_open(const char *path, const char *name) {
    std::string error;
    AnimationFileInfo info;
    info.keepTransparency = true;
    HGLOBAL block = ReadAnimationFile(path, &info, &error);
    if (!block || !IsValidAnimation(block)) {
        if (block) GlobalFree(block);
        return Fail(std::string(kOpenFailed) + (error.empty() ? "" : " (" + error + ")"));
    }
    // What cannot be composed over the background cannot be previewed or built: refused now.
    if (!FitsInMemory(ComposeNeed(block), "Composing this animation's transparent pixels over the background colour",
                      "Open a smaller animation or one with fewer transparent frames, or use the vortica command line.")) {
        GlobalFree(block);
        return 0;
    }
    ReplaceSource(block, name ? name : path);
    if (!info.warning.empty()) Warn(sourceName + ": " + info.warning);
    return 1;
}

int32_t vx_open_sample(void) {
    HGLOBAL block = CreateSampleAnimation(SampleWidth, SampleHeight, SampleFrames);
    if (!block) return Fail(kOpenFailed);
    ReplaceSource(block, "sample.gif");
    return 1;
}

const char *vx_source_json(void) {
    static std::string json;
    json = "{\"loaded\":";
    JsonNumber(&json, SourceAnimation ? 1 : 0);
    const SourceSize size = SourceDimensions();
    json += ",\"width\":";
    JsonNumber(&json, size.width);
    json += ",\"height\":";
    JsonNumber(&json, size.height);
    json += ",\"frames\":";
    JsonNumber(&json, size.frames);
    json += ",\"hasPalette\":";
    JsonNumber(&json, PaletteListCount() > 9 ? 1 : 0);
    json += ",\"name\":";
    JsonString(&json, sourceName.c_str());
    json += ",\"palettes\":[";
    const int32_t names = PaletteListCount();
    for (int32_t i = 0; i < names; ++i) {
        if (i) json += ",";
        JsonString(&json, PaletteListNames[i]);
    }
    json += "]}";
    return json.c_str();
}

const char *vx_effects_json(void) {
    static std::string json;
    static const char *const kinds[] = {"scroll", "check", "list"};
    json = "[";
    for (int32_t index = 0; index < EffectCount; ++index) {
        const EffectEntry *effect = EffectAt(index);
        if (index) json += ",";
        json += "{\"index\":";
        JsonNumber(&json, index);
        json += ",\"name\":";
        JsonString(&json, effect->name);
        json += ",\"style\":";
        JsonNumber(&json, effect->styleNumber);
        json += ",\"params\":[";
        // In the order the pane stacks its rows.
        const EffectParam *rows[MaxEffectParams];
        EffectPaneRows(effect, rows);
        for (int32_t i = 0; i < effect->paramCount; ++i) {
            const EffectParam &param = *rows[i];
            char key[64];
            std::snprintf(key, sizeof key, "Style%03u%s", effect->styleNumber, param.name);
            if (i) json += ",";
            json += "{\"key\":";
            JsonString(&json, key);
            json += ",\"kind\":";
            JsonString(&json, kinds[param.kind]);
            json += ",\"id\":";
            JsonNumber(&json, param.controlId);
            json += ",\"label\":";
            JsonString(&json, param.label ? param.label : param.name);
            json += ",\"offset\":";
            JsonNumber(&json, param.displayOffset);
            if (param.kind == ParamScrollBar) {
                int32_t minimum = 0, maximum = 100, defaultValue = 0;
                ScrollTemplateRange(&param, &minimum, &maximum);
                if (!ParseScrollTemplate(param.templateText, &minimum, &maximum, &defaultValue)) defaultValue = minimum;
                json += ",\"min\":";
                JsonNumber(&json, minimum);
                json += ",\"max\":";
                JsonNumber(&json, maximum);
                json += ",\"default\":";
                JsonNumber(&json, defaultValue);
            } else if (param.kind == ParamList) {
                // The items as the list fills them: split at ';', a run of them counting as
                // one, pieces of at most ListItemMaximum characters.
                json += ",\"items\":[";
                const char *text = param.templateText ? param.templateText : "";
                bool first = true;
                while (*text) {
                    size_t length = 0;
                    while (text[length] && text[length] != ';') length++;
                    for (size_t start = 0; start < length; start += ListItemMaximum) {
                        const size_t piece = std::min(length - start, (size_t)ListItemMaximum);
                        if (!first) json += ",";
                        first = false;
                        JsonString(&json, std::string(text + start, piece).c_str());
                    }
                    text += length;
                    while (*text == ';') text++;
                }
                json += "]";
            }
            json += "}";
        }
        json += "]}";
    }
    json += "]";
    return json.c_str();
}

const char *vx_settings_json(void) {
    static std::string json;
    int32_t count = 0;
    const SettingEntry *table = SettingsTable(&count);
    json = "{";
    for (int32_t i = 0; i < count; ++i) {
        // Entries without a variable have no value to read and are left out.
        if (!table[i].variable) continue;
        JsonString(&json, table[i].key);
        json += ":";
        if (table[i].kind == SettingText)
            JsonString(&json, static_cast<const char *>(table[i].variable));
        else
            JsonNumber(&json, *static_cast<const uint32_t *>(table[i].variable));
        // The comma can follow every entry because CustomPalette comes after the loop; the object
        // stays valid even if no entry was written.
        json += ",";
    }
    json += "\"CustomPalette\":";
    JsonNumber(&json, CustomPalette);
    json += "}";
    return json.c_str();
}

int32_t vx_set_setting(const char *key, const char *value) {
    if (!key || !value) return 0;
    // CustomPalette is not taken from the settings table, so it is handled here by name, as
    // vx_settings_json writes it apart. "0" turns it off and any other number turns it on.
    if (std::strcmp(key, "CustomPalette") == 0) {
        CustomPalette = ReadSignedDecimal(value, nullptr) != 0;
        return 1;
    }
    if (!FindSetting(key)) return Fail(std::string("no setting is called ") + key);
    // The pair is put together as a line of the settings file, so values from the page go through
    // the same parsing. A rejected value returns 0 without setting a new message here.
    return ApplySettingLine((std::string(key) + " = " + value).c_str());
}

int32_t vx_preview(int32_t frame) {
    if (!SourceAnimation) return Fail("No source animation has been selected.");
    const SourceSize size = SourceDimensions();
    // A frame in, the effect's frame out and the page's RGBA copy of it.
    const uint64_t frameNeed = 2 * DibBytes(24, size.width, size.height) + 4ull * size.width * size.height;
    if (!FitsInMemory(frameNeed, "The preview of this frame", "Open a smaller animation.")) return 0;
    if (!ComposeSource()) return Fail(kComposeFailed);
    const EffectEntry *effect = EffectAt((int32_t)MainEffect);
    int32_t values[MaxEffectParams] = {};
    if (effect) EffectParamValues(effect, values);
    HGLOBAL image = nullptr;
    if (frame <= 0) {
        PreviewRequest request{nullptr, nullptr, 0, 0};
        if (effect)
            EffectPreview(effect, &request, values);
        else
            request.image = LoadPreviewFrame();
        image = request.image;
    } else {
        FrameList list{nullptr, 0};
        FrameRecord record;
        if (LoadFrameList(&list) && frame < list.count && ReadFrameRecord(&list, frame, &record)) {
            HGLOBAL filtered = effect && effect->apply ? effect->apply(record.image, values) : nullptr;
            image = filtered ? filtered : DuplicateBlock(record.image);
        }
        FreeFrameList(&list);
    }
    if (!image) return Fail(kOpenFailed);
    const bool drawn = DrawIntoBuffer(image, -1, false);
    GlobalFree(image);
    return drawn ? 1 : Fail("Memory error");
}

int32_t vx_build(int32_t test) {
    if (!SourceAnimation) return Fail("No source animation has been selected.");
    if (!ComposeSource()) return Fail(kComposeFailed);
    ForgetResult();
    const SourceSize size = SourceDimensions();
    char what[96];
    std::snprintf(what, sizeof what, "Building %d frames of %d x %d%s", size.frames, size.width, size.height,
                  Truecolour ? " in true colour" : "");
    if (!FitsInMemory(BuildNeed(size, Truecolour != 0), what,
                      Truecolour ? "Uncheck True color (frames of one palette take a third of the memory), or build fewer or smaller frames, or use the vortica command line."
                                 : "Build fewer or smaller frames, or use the vortica command line, which has no such limit."))
        return 0;
    if (!recorderReady) {
        const TaskSink sink{nullptr, OnStatus, OnProgress};
        InitTaskRecorder(&recorder, &sink);
        recorderReady = true;
    }
    HostRecord host;
    BindTaskRecorder(&recorder, &host, HostAllowsSupercompression | HostAllowsTrueColour);
    const EffectEntry *effect = EffectAt((int32_t)MainEffect);
    int32_t values[MaxEffectParams] = {};
    if (effect) EffectParamValues(effect, values);
    BuildOptions options;
    BuildOptionsFromSettings(&options, effect, values);
    options.ditherRounding = (uint32_t)ditherRounding;
    const BuildUi ui{nullptr, OnMessage, nullptr};
    lastError.clear();
    if (!Truecolour && !CustomPalette && MainPalette == FixedPaletteMatchOriginal && !SourceHasPalette())
        Warn(sourceName + " has no palette of its own: \"Match original\" makes an adaptive palette");
    const int32_t built = RunBuild(nullptr, &host, test ? BuildModeTest : BuildModeBuild, &options, &ui);
    if (!built || !TaskRecorderComplete(&recorder)) {
        const std::string reason = lastError.empty() ? "The build did not complete." : lastError;
        ForgetResult();
        return Fail(reason);
    }
    return 1;
}

int32_t vx_set_dither_rounding(int32_t rounding) {
    if (rounding != DitherFloor && rounding != DitherNearest && rounding != DitherTowardZero)
        return Fail("The dither rounding is 0, 1 or 2.");
    ditherRounding = rounding;
    return 1;
}

int32_t vx_result_count(void) { return recorderReady ? (int32_t)recorder.frames.size() : 0; }

// An index out of range gives 0 and leaves lastError untouched, unlike vx_result_frame.
int32_t vx_result_delay(int32_t index) {
    if (index < 0 || index >= vx_result_count()) return 0;
    return (int32_t)recorder.frames[(size_t)index].chunkValue32;
}

// One frame deeper than 8 bits is enough, since a GIF frame cannot hold more than 256 colours;
// vx_write_result relies on this.
int32_t vx_result_true_colour(void) {
    for (int32_t i = 0; i < vx_result_count(); ++i) {
        const void *p = GlobalLock(recorder.frames[(size_t)i].image);
        const bool deep = p && DibHeader(p)->biBitCount > 8;
        GlobalUnlock(recorder.frames[(size_t)i].image);
        if (deep) return 1;
    }
    return 0;
}

int32_t vx_result_frame(int32_t index) {
    if (index < 0 || index >= vx_result_count()) return Fail("There is no such frame.");
    // Transparent pixels show the frame before, so frames are composed in order; going
    // back starts again from frame 0.
    if (index <= resultComposed) resultComposed = -1;
    if (resultComposed >= 0) {
        // The image buffer may hold a preview by now, so the saved canvas is put back before the
        // next frames are drawn over it.
        imageRgba = resultCanvas;
    }
    // With frame 4 composed, asking for 6 draws 5 and 6; asking for 3 afterwards draws 0 to 3
    // again. Frame 0 is drawn with over false, which clears the buffer.
    for (int32_t i = resultComposed + 1; i <= index; ++i) {
        const RecordedFrame &frame = recorder.frames[(size_t)i];
        if (!DrawIntoBuffer(frame.image, frame.transparentIndex, i > 0)) return Fail("Memory error");
    }
    // Saved only when all the frames were drawn, so canvas and index continue to agree after a
    // failure.
    resultCanvas = imageRgba;
    resultComposed = index;
    return 1;
}

int32_t vx_write_result(const char *path) {
    if (!vx_result_count()) return Fail("Build first: there is no result yet.");
    if (AnimationFileKindOf(path) == FileKindGif && vx_result_true_colour())
        return Fail("A .gif cannot hold true-colour frames: download .png frames or .anm, or build without true colour.");
    std::string error;
    const size_t length = std::strlen(path);
    if (length > 4 && std::strcmp(path + length - 4, ".zip") == 0) {
#ifdef VORTICA_WEB_ZIP
        if (!WriteFramesZip(&recorder, path, AnimationLoopCount(openedSource), &error)) return Fail("The result cannot be written: " + error);
        return 1;
#else
        return Fail("This build cannot write .zip files.");
#endif
    }
    if (!WriteRecordedTask(&recorder, path, AnimationLoopCount(openedSource), &error)) return Fail("The result cannot be written: " + error);
    return 1;
}

int32_t vx_read_document(const char *path) {
    const DocumentResult result = ReadDocument(path);
    return result == DocumentDone ? 1 : Fail(DocumentMessage(result));
}

int32_t vx_write_document(const char *path) {
    const DocumentResult result = WriteDocument(path);
    return result == DocumentDone ? 1 : Fail(DocumentMessage(result));
}

int32_t vx_read_settings(const char *path, const char *name) {
    SettingsReading reading;
    reading.name = name ? name : path;
    if (!ReadSettingsFileWith(path, NoteSettingLine, &reading)) return Fail("The settings file cannot be read.");
    if (reading.skipped > kSkippedLinesShown)
        Warn(reading.name + ": " + std::to_string(reading.skipped - kSkippedLinesShown) + " more lines are skipped");
    if (!reading.applied) Warn(reading.name + " holds no settings: nothing was changed");
    return 1;
}

int32_t vx_write_settings(const char *path) {
    return WriteSettingsFile(path) ? 1 : Fail("The settings file cannot be written.");
}

// Frees the result and the source but leaves the recorder set up, so a later build can use it
// again. The settings and the image buffer are not touched.
void vx_close(void) {
    ForgetResult();
    FreeSource();
    sourceName.clear();
}

// The address can change whenever a drawing call resizes or replaces the buffer. The page should
// fetch pointer, width and height again after each such call.
uint8_t *vx_image_rgba(void) { return imageRgba.data(); }
int32_t vx_image_width(void) { return imageWidth; }
int32_t vx_image_height(void) { return imageHeight; }

}  // extern "C"
