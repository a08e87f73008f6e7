// Not a test: opens the real window with a 640 x 480 source, shows every effect's pane in
// turn and saves a picture of the window for each (BMP files in the folder given), one of a
// message box, of the Supercompress note with the focus on Build, of a focused pane bar and
// of a long path, then times the repaint of the preview for every effect with its default
// parameters.
//   vortica_pane_screens.exe FOLDER   (run through tools/run-windows-test.sh)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/common/sample_animation.h"
#include "apps/common/task_recorder.h"
#include "effects/effect_table.h"
#include "tests/windows/window_host.h"

namespace {

// Copies from the screen rather than from the window's own device context, so the caption and
// border are in the picture, and so is whatever covers the window at that moment. Returns false
// when the file cannot be opened or closed properly.
bool SaveWindowPicture(HWND window, const std::string &path) {
    RECT rect;
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // GetDIBits needs a bitmap that is not selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, previous);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    // BMP rows are padded to whole 32-bit units: a width of 5 needs 120 bits, which rounds up to 4
    // units, so 16 bytes for 15 bytes of colour.
    const DWORD rowBytes = ((width * 24 + 31) / 32) * 4;
    std::vector<BYTE> pixels(rowBytes * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO *>(&header), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + (DWORD)pixels.size();
    FILE *out = fopen(path.c_str(), "wb");
    if (!out) return false;
    fwrite(&file, sizeof file, 1, out);
    fwrite(&header, sizeof header, 1, out);
    fwrite(pixels.data(), 1, pixels.size(), out);
    return fclose(out) == 0;
}

std::string FileName(int index, const char *name) {
    // Adding 100 and dropping the first digit pads the index to two digits, so the files sort in
    // effect order. Index 7 with "Lens Flare" gives "07-lens-flare.bmp". This holds for indexes up
    // to 99.
    std::string text = std::to_string(100 + index).substr(1) + "-";
    for (const char *p = name; *p; p++) text += isalnum((unsigned char)*p) ? (char)tolower((unsigned char)*p) : '-';
    return text + ".bmp";
}

// Milliseconds of one preview repaint, the median of several.
double PreviewRepaintMs(HWND window) {
    HWND preview = GetDlgItem(window, 25);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < 7; i++) {
        QueryPerformanceCounter(&start);
        InvalidateRect(preview, nullptr, FALSE);
        // InvalidateRect only marks the area. UpdateWindow has the paint message handled before it
        // returns, which puts the drawing inside the measured time.
        UpdateWindow(preview);
        QueryPerformanceCounter(&end);
        times.push_back(1000.0 * (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart);
    }
    std::sort(times.begin(), times.end());
    // With seven sorted times this is index 3, so one or two unusually slow repaints do not move
    // the result.
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vortica_pane_screens FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "\\";
    PluginLibrary library;
    if (!library.loaded()) {
        fprintf(stderr, "VTXPLug1.dll did not load\n");
        return 1;
    }
    WriteSettingsText("");
    TaskRecorder recorder;
    InitTaskRecorder(&recorder, nullptr);
    HostRecord host = {};
    BindTaskRecorder(&recorder, &host, HostAllowsSupercompression | HostAllowsTrueColour);
    HGLOBAL source = CreateSampleAnimation(640, 480, 2);
    recorder.animation = source;
    recorder.animationPath = "C:\\Animations\\sample 640 x 480.gif";
    int saved = 0;
    std::vector<double> repaintMs(EffectCount);
    std::vector<Step> steps = {
        WaitForPanes(),
        Do([&](HWND window) { saved += SaveWindowPicture(window, folder + "main-without-source.bmp"); }),
        Click(51),
    };
    for (int i = 0; i < EffectCount; i++) {
        steps.push_back(ChooseEffect(i));
        steps.push_back(Do([&, i](HWND window) {
            saved += SaveWindowPicture(window, folder + FileName(i, EffectAt(i)->name));
            repaintMs[i] = PreviewRepaintMs(window);
        }));
    }
    // The message box, over the window: the host here cannot show the help document.
    steps.push_back(Click(9));
    steps.push_back([&] {
        HWND box = FindMessageBox();
        if (!box) return false;
        saved += SaveWindowPicture(box, folder + "message-box.bmp");
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    // Supercompress over a fixed palette says why it cannot be done; the focus on Build.
    for (int id : {19, 14, 10}) steps.push_back(Click(id));
    steps.push_back(Focus(1));
    steps.push_back(Do([&](HWND window) { saved += SaveWindowPicture(window, folder + "supercompress-note.bmp"); }));
    // A pane's scroll bar with the keyboard focus.
    steps.push_back(ChooseEffect(15));
    steps.push_back(Focus(142));
    steps.push_back(Key(VK_RIGHT));
    steps.push_back(Do([&](HWND window) { saved += SaveWindowPicture(window, folder + "focus-on-a-bar.bmp"); }));
    // A pane's check box and an option box, each reached with Tab.
    steps.push_back(Focus(151));
    steps.push_back(Key(VK_TAB));
    steps.push_back(Do([&](HWND window) { saved += SaveWindowPicture(window, folder + "focus-on-a-pane-box.bmp"); }));
    steps.push_back(Key(VK_TAB));
    steps.push_back(Do([&](HWND window) { saved += SaveWindowPicture(window, folder + "focus-on-an-option-box.bmp"); }));
    // A source whose name alone is wider than the path field.
    steps.push_back(Do([&](HWND) {
        recorder.animationPath = "C:\\Animations\\a source animation with a name far too long for the field.gif";
    }));
    steps.push_back(Click(51));
    steps.push_back(Do([&](HWND window) { saved += SaveWindowPicture(window, folder + "long-path.bmp"); }));
    steps.push_back(Close());
    ScriptResult run = RunScript(library, host, steps, 120000);
    printf("%d pictures saved in %s\n", saved, argv[1]);
    printf("preview repaint of a 640 x 480 source (median of 7, ms):\n");
    for (int i = 0; i < EffectCount; i++) printf("  %-18s %8.1f\n", EffectAt(i)->name, repaintMs[i]);
    ResetTaskRecorder(&recorder);
    GlobalFree(source);
    return run.completed ? 0 : 1;
}
