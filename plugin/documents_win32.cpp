// Effect documents through the real controls: every child window writes its own state line,
// and every line goes to the control whose id it names.
#include "plugin/plugin_win32.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "effects/document.h"
#include "effects/effect_table.h"
#include "settings/settings.h"

namespace {

const char kNoSuchEffectText[] =
    "This document names no effect of this plugin: the default effect, %s, is selected.";

BOOL CALLBACK WriteChildState(HWND child, LPARAM file) {
    SendMessageA(child, PM_WRITESTATE, 0, file);
    return TRUE;
}

void WriteChildStates(void *window, FILE *file) {
    EnumChildWindows(static_cast<HWND>(window), WriteChildState, (LPARAM)file);
}

// The lines of a document, kept until the reading ends. A line applied later to the same
// control overrides an earlier one whole, so only the last line each control takes is sent:
// a long document then costs each control one update, not one per line.
struct PendingLines {
    struct Target {
        HWND control;
        int kind;
        size_t line;  // in lines, or SIZE_MAX while none has come
    };
    std::unordered_map<int32_t, Target> targets;  // the window's own children by id, first of an id
    std::vector<std::pair<HWND, std::string>> lines;
};

void CollectChildren(HWND window, PendingLines *pending) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const int kind = ControlStateKind(child);
        if (kind >= 0) pending->targets.emplace(GetDlgCtrlID(child), PendingLines::Target{child, kind, SIZE_MAX});
    }
}

void KeepLineForControl(void *context, int32_t id, const char *line) {
    PendingLines *pending = static_cast<PendingLines *>(context);
    const auto found = pending->targets.find(id);
    // A line that is not the control's own kind is ignored by the control: it overrides nothing.
    if (found == pending->targets.end() || !StateLineValue(line, (StateKind)found->second.kind)) return;
    PendingLines::Target &target = found->second;
    if (target.line == SIZE_MAX) {
        target.line = pending->lines.size();
        pending->lines.emplace_back(target.control, line);
    } else {
        pending->lines[target.line].second = line;
    }
}

// A document whose effect line names no effect leaves the list without a selection, and Build
// would have nothing to run: the default effect takes its place, as the command line does.
void SelectDefaultEffectIfNone(HWND window) {
    if (SelectedEffectIndex(window) >= 0) return;
    const int32_t fallback = DefaultEffectIndex();
    SendDlgItemMessageA(window, IdEffectList, CB_SETCURSEL, (WPARAM)fallback, 0);
    MainEffect = (uint32_t)fallback;
    char text[MessageBufferSize];
    snprintf(text, sizeof text, kNoSuchEffectText, EffectAt(fallback)->name);
    ShowMessage(window, text);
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
    PendingLines pending;
    CollectChildren(window, &pending);
    if (!Report(window, ReadDocumentWith(path, KeepLineForControl, &pending))) return 0;
    for (const auto &line : pending.lines) SendMessageA(line.first, PM_READSTATE, 0, (LPARAM)line.second.c_str());
    ApplyInterlocks(window);
    SelectDefaultEffectIfNone(window);
    SendMessageA(window, PM_EFFECTPANES, 1, 0);
    return 1;
}
