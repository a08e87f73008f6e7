// Effect documents through the real controls: every child window writes its own state line,
// and every line goes to the control whose id it names.
#include "plugin/plugin_win32.h"

#include "effects/document.h"

namespace {

BOOL CALLBACK WriteChildState(HWND child, LPARAM file) {
    SendMessageA(child, PM_WRITESTATE, 0, file);
    return TRUE;
}

void WriteChildStates(void *window, FILE *file) {
    EnumChildWindows(static_cast<HWND>(window), WriteChildState, (LPARAM)file);
}

void ApplyLineToControl(void *window, int32_t id, const char *line) {
    if (HWND control = GetDlgItem(static_cast<HWND>(window), id)) SendMessageA(control, PM_READSTATE, 0, (LPARAM)line);
}

int32_t Report(HWND window, DocumentResult result) {
    if (result == DocumentDone) return 1;
    ShowMessage(window, DocumentMessage(result));
    return 0;
}

}  // namespace

int32_t WriteWindowDocument(HWND window, const char *path) {
    return Report(window, WriteDocumentWith(path, WriteChildStates, window));
}

int32_t ReadWindowDocument(HWND window, const char *path) {
    if (!Report(window, ReadDocumentWith(path, ApplyLineToControl, window))) return 0;
    ApplyInterlocks(window);
    SendMessageA(window, PM_EFFECTPANES, 1, 0);
    return 1;
}
