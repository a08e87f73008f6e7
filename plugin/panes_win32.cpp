// The effect panes: cloned from their templates into the main window once, bound to their
// setting variables, shown one at a time, read by the preview and the build.
#include "plugin/plugin_win32.h"

#include <stdio.h>
#include <string.h>

#include "effects/document.h"
#include "effects/effect_framework.h"
#include "effects/effect_table.h"

namespace {

// Builds the effects' parameter controls inside the main window and moves values between them and
// the setting variables. InstallEffectPane creates a hidden template dialog, whose initialisation
// clones its children into the main window, then destroys it and binds the clones by control id.
// ShowEffectPane later picks by id range which clones are visible, so the panes must be installed
// first. ReadPaneValues takes the current values from the controls, and PaneScroll moves a bar and
// notifies the window.
enum { CloneTextMaximum = 260, ComboDropDownRoom = 200 };

// Recreates one template control as a child of the main window passed in lParam, with the same
// class, text, styles and id. Returning TRUE keeps the enumeration going even when a clone could
// not be made.
BOOL CALLBACK CloneOneControl(HWND child, LPARAM lParam) {
    HWND mainWindow = reinterpret_cast<HWND>(lParam);
    HWND templateDialog = GetParent(child);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(mainWindow, WM_GETFONT, 0, 0));
    const DWORD exStyle = (DWORD)GetWindowLongA(child, GWL_EXSTYLE);
    const DWORD style = (DWORD)GetWindowLongA(child, GWL_STYLE);
    const int id = GetDlgCtrlID(child);
    RECT rect;
    GetWindowRect(child, &rect);
    char text[CloneTextMaximum + 1] = {}, className[CloneTextMaximum + 1] = {};
    GetWindowTextA(child, text, sizeof text);
    GetClassNameA(child, className, sizeof className);
    // A drop-down list needs room below its edit part for the list itself.
    if (_stricmp(className, "combobox") == 0) rect.bottom += ComboDropDownRoom;
    POINT topLeft = {rect.left, rect.top}, bottomRight = {rect.right, rect.bottom};
    // The offsets within the template's client area are used unchanged in the main window, so a
    // template's layout decides where its controls land there.
    ScreenToClient(templateDialog, &topLeft);
    ScreenToClient(templateDialog, &bottomRight);
    HWND clone = CreateWindowExA(exStyle, className, text, style, topLeft.x, topLeft.y, bottomRight.x - topLeft.x,
                                 bottomRight.y - topLeft.y, mainWindow, reinterpret_cast<HMENU>((INT_PTR)id),
                                 PluginModule, nullptr);
    if (clone) {
        // The copied style may include visibility, so each clone is hidden until ShowEffectPane
        // selects it.
        ShowWindow(clone, SW_HIDE);
        SendMessageA(clone, WM_SETFONT, (WPARAM)font, FALSE);
    }
    return TRUE;
}

// Runs inside CreateDialogParamA, so the clones exist by the time that call returns. lParam
// carries the main window, not the template's parent.
INT_PTR CALLBACK PaneTemplateProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    // A modeless dialog is not ended: InstallEffectPane destroys it.
    EnumChildWindows(dialog, CloneOneControl, lParam);
    return TRUE;
}

// Sets up a cloned bar from the range in its window text, then brings bar, variable and number
// display into agreement. With a range of 0 to 100, a stored 250 becomes 100 in all three.
void InstallScrollBar(HWND window, const EffectParam *param) {
    HWND bar = GetDlgItem(window, (int)param->controlId);
    if (!bar) return;
    char text[CloneTextMaximum + 1] = {};
    GetWindowTextA(bar, text, sizeof text);
    int32_t minimum, maximum, defaultValue;
    // The template text is the declaration's own; fall back to it should the system drop it.
    if (!ParseScrollTemplate(text, &minimum, &maximum, &defaultValue)) ScrollTemplateRange(param, &minimum, &maximum);
    SetWindowLongPtrA(bar, GWLP_USERDATA, (LONG_PTR)param->variable);
    BindStateControl(bar, StateScroll, param->variable);
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = minimum;
    info.nMax = maximum;
    // With a page of 0 the thumb can reach nMax itself; a larger page would lower the highest
    // position.
    info.nPage = 0;
    info.nPos = (int32_t)*param->variable;
    SetScrollInfo(bar, SB_CTL, &info, TRUE);
    // A stored value outside the range: the bar holds the nearest end, and so does the variable.
    const int32_t held = GetScrollPos(bar, SB_CTL);
    *param->variable = (uint32_t)held;
    SetValueDisplay(window, (int)param->controlId, held);
}

BOOL CALLBACK HideEffectControl(HWND child, LPARAM) {
    if (IsEffectControlId(GetDlgCtrlID(child))) ShowWindow(child, SW_HIDE);
    return TRUE;
}

// Shows the pane controls whose ids lie between the entry's first and last control, both included,
// and hides the other pane controls. A null entry or a first control of 0 means no pane, so all of
// them are hidden.
BOOL CALLBACK ShowEntryControl(HWND child, LPARAM lParam) {
    const EffectEntry *entry = reinterpret_cast<const EffectEntry *>(lParam);
    const int id = GetDlgCtrlID(child);
    if (!IsEffectControlId(id)) return TRUE;
    const bool inPane = entry && entry->firstControl != 0 && (uint32_t)id >= entry->firstControl &&
                        (uint32_t)id <= entry->lastControl;
    ShowWindow(child, inPane ? SW_SHOW : SW_HIDE);
    return TRUE;
}

}  // namespace

// Two id ranges, 10000 apart, belong to the panes. The main window's own ids, such as 54, fall
// outside both, so switching panes leaves those controls alone.
int IsEffectControlId(int id) { return (id >= 100 && id <= 1198) || (id >= 10100 && id <= 11198); }

int32_t InstallEffectPane(HWND window, const EffectEntry *entry) {
    // A style number of 3 loads template 7403.
    HWND pane = CreateDialogParamA(PluginModule, MAKEINTRESOURCEA(PaneTemplateBase + entry->styleNumber), nullptr,
                                   PaneTemplateProc, (LPARAM)window);
    if (pane) {
        ShowWindow(pane, SW_HIDE);
        DestroyWindow(pane);
    }
    for (int32_t i = 0; i < entry->paramCount; i++) {
        const EffectParam *param = &entry->params[i];
        HWND control = GetDlgItem(window, (int)param->controlId);
        if (!control) continue;  // a control that could not be made simply does not appear
        switch (param->kind) {
        case ParamScrollBar:
            InstallScrollBar(window, param);
            break;
        case ParamCheckBox:
            // A stored 1 checks the box; any other value leaves it unchecked.
            SendMessageA(control, BM_SETCHECK, *param->variable == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
            BindStateControl(control, StateCheckBox, param->variable);
            break;
        case ParamList:
            FillListFromText(control, param->templateText);
            // The entries must be in the list before one can be selected by index.
            SendMessageA(control, CB_SETCURSEL, (WPARAM)(int32_t)*param->variable, 0);
            BindStateControl(control, StateComboBox, param->variable);
            break;
        }
    }
    return 1;
}

// The first pass clears the old pane completely before the second shows the new one, so controls
// of two panes do not appear together.
void ShowEffectPane(HWND window, int32_t index) {
    EnumChildWindows(window, HideEffectControl, 0);
    EnumChildWindows(window, ShowEntryControl, (LPARAM)EffectAt(index));
}

// A missing bar reads as 0 in an assumed range of 0 to 100, so callers get a number in any case.
int32_t ReadParamPosition(HWND window, int controlId) {
    HWND bar = GetDlgItem(window, controlId);
    int minimum = 0, maximum = 100;
    if (!bar || !GetScrollRange(bar, SB_CTL, &minimum, &maximum)) {
        minimum = 0;
        maximum = 100;
    }
    const int position = bar ? GetScrollPos(bar, SB_CTL) : 0;
    return position < minimum ? minimum : position > maximum ? maximum : position;
}

// Fills at most MaxEffectParams slots in parameter order and returns how many were covered. An
// unlisted kind leaves its slot untouched, so callers should initialise the array.
int32_t ReadPaneValues(HWND window, const EffectEntry *entry, int32_t *values) {
    const int32_t count = entry->paramCount < MaxEffectParams ? entry->paramCount : MaxEffectParams;
    for (int32_t i = 0; i < count; i++) {
        const EffectParam *param = &entry->params[i];
        const int id = (int)param->controlId;
        switch (param->kind) {
        case ParamScrollBar:
            values[i] = ReadParamPosition(window, id);
            break;
        case ParamCheckBox:
            values[i] = SendDlgItemMessageA(window, id, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
            break;
        case ParamList:
            // A list without a selection yields -1.
            values[i] = (int32_t)SendDlgItemMessageA(window, id, CB_GETCURSEL, 0, 0);
            break;
        }
    }
    return count;
}

// The display control has the bar's id plus one. The offset affects the shown text alone: position
// 5 with offset 1 reads 6, while the bar stays at 5.
void SetValueDisplay(HWND window, int barId, int32_t position) {
    const EffectParam *param = FindEffectParam((uint32_t)barId, nullptr);
    char text[16];
    snprintf(text, sizeof text, "%d", position + (param ? param->displayOffset : 0));
    SetDlgItemTextA(window, barId + 1, text);
}

void PaneScroll(HWND window, HWND bar, int code, int position) {
    const int id = GetDlgCtrlID(bar);
    int minimum = 0, maximum = 0;
    GetScrollRange(bar, SB_CTL, &minimum, &maximum);
    const int current = GetScrollPos(bar, SB_CTL);
    int next = current;
    switch (code) {
    case SB_LINELEFT: next = current - 1; break;
    case SB_LINERIGHT: next = current + 1; break;
    // A page is an eighth of the maximum: with 100 it is 12, so a page right from 95 gives 107,
    // which is cut to 100 below.
    case SB_PAGELEFT: next = current - maximum / 8; break;
    case SB_PAGERIGHT: next = current + maximum / 8; break;
    case SB_THUMBPOSITION: next = position; break;
    // Home and End on a focused bar.
    case SB_LEFT: next = minimum; break;
    case SB_RIGHT: next = maximum; break;
    case SB_THUMBTRACK:
        // Dragging shows the number only; the preview follows when the thumb is let go.
        SetValueDisplay(window, id, position);
        return;
    default: return;
    }
    if (next < 0) next = 0;
    if (next > maximum) next = maximum;
    // A bar already at its end causes no further notification.
    if (next == current) return;
    SetScrollPos(bar, SB_CTL, next, TRUE);
    // Posted, so the window handles the change after this call returns, under the bar's id like a
    // control notification with code 0.
    PostMessageA(window, WM_COMMAND, (WPARAM)id, (LPARAM)bar);
}
