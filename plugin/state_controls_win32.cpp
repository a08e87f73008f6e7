// The state procedures: every stateful control writes its own line of an effect document and
// applies such a line; every other message goes on down the control's subclass chain.
#include "plugin/plugin_win32.h"

#include <commctrl.h>

#include <stdio.h>
#include <string.h>

#include "effects/document.h"
#include "effects/effect_framework.h"
#include "settings/settings.h"

namespace {

enum : UINT_PTR { StateSubclassId = 1 };
// The kind of a bound control, plus 1; the system's library names no way to ask for a subclass.
const char kKindProperty[] = "VorticaStateKind";

LRESULT ClassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

uint32_t *NumberVariable(HWND control) { return static_cast<uint32_t *>(ControlVariable(control)); }

void StoreNumber(HWND control, int32_t value) {
    // A control bound with a null variable still changes on screen; only the store is left out.
    if (uint32_t *variable = NumberVariable(control)) *variable = (uint32_t)value;
}

// The number a line carries for a control of that kind, or 0 when the line is not its own.
bool LineNumber(LPARAM lParam, StateKind kind, int32_t *number, const char **text) {
    // A null value means the line belongs to another kind of control; number and text are then
    // left unset, so callers must test the result first.
    const char *value = StateLineValue(reinterpret_cast<const char *>(lParam), kind);
    if (!value) return false;
    *number = StateLineNumber(value);
    if (text) *text = value;
    return true;
}

int ControlId(HWND control) { return GetDlgCtrlID(control); }

// The system marks a focused bar only with a blinking caret, absent half the time: a focused
// bar also keeps a dotted frame along its edge, as a focused box has around its label.
void FrameFocusedBar(HWND bar) {
    if (GetFocus() != bar) return;
    RECT client;
    GetClientRect(bar, &client);
    HDC dc = GetDC(bar);
    DrawFocusRect(dc, &client);
    ReleaseDC(bar, dc);
}

// Bars and boxes draw parts of themselves at once on these, and a box that changes under the
// mouse loses its focus rectangle so: a focused control is painted again whole, cue and all.
bool RedrawsItself(UINT message) {
    switch (message) {
    case WM_SETFOCUS: case WM_KILLFOCUS: case SBM_SETPOS: case SBM_SETSCROLLINFO: case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: case BM_SETCHECK: case BM_SETSTATE: case WM_LBUTTONDOWN: case WM_LBUTTONUP:
    case WM_KEYDOWN: case WM_KEYUP:
        return true;
    }
    return false;
}

LRESULT WithFocusCue(HWND control, UINT message, WPARAM wParam, LPARAM lParam, bool frame) {
    const LRESULT result = ClassProc(control, message, wParam, lParam);
    if (message == WM_PAINT && frame) FrameFocusedBar(control);
    if (RedrawsItself(message) && (message == WM_KILLFOCUS || GetFocus() == control))
        InvalidateRect(control, nullptr, TRUE);
    return result;
}

LRESULT CALLBACK ScrollStateProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == PM_WRITESTATE) {
        WriteStateNumber(reinterpret_cast<FILE *>(lParam), StateScroll, ControlId(bar), GetScrollPos(bar, SB_CTL));
        return 0;
    }
    if (message == PM_READSTATE) {
        int32_t number;
        if (!LineNumber(lParam, StateScroll, &number, nullptr)) return 0;
        SetScrollPos(bar, SB_CTL, number, TRUE);
        // The bar keeps a number outside its range at the nearest end: show what it holds.
        const int32_t held = GetScrollPos(bar, SB_CTL);
        SetValueDisplay(GetParent(bar), ControlId(bar), held);
        StoreNumber(bar, held);
        return 1;
    }
    return WithFocusCue(bar, message, wParam, lParam, true);
}

LRESULT CALLBACK CheckBoxStateProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == PM_WRITESTATE) {
        const int checked = SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
        WriteStateNumber(reinterpret_cast<FILE *>(lParam), StateCheckBox, ControlId(box), checked);
        return 0;
    }
    if (message == PM_READSTATE) {
        int32_t number;
        if (!LineNumber(lParam, StateCheckBox, &number, nullptr)) return 0;
        // Any number but 0 checks the box, as the system's box and the engine take it.
        SendMessageA(box, BM_SETCHECK, number != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
        StoreNumber(box, SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
        return 1;
    }
    return WithFocusCue(box, message, wParam, lParam, false);
}

LRESULT CALLBACK ComboBoxStateProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == PM_WRITESTATE) {
        const int32_t selection = (int32_t)SendMessageA(list, CB_GETCURSEL, 0, 0);
        WriteStateNumber(reinterpret_cast<FILE *>(lParam), StateComboBox, ControlId(list), selection);
        return 0;
    }
    if (message == PM_READSTATE) {
        int32_t number;
        if (!LineNumber(lParam, StateComboBox, &number, nullptr)) return 0;
        // A number that names no item leaves no selection, as the engine reads it (some
        // systems keep the old selection instead).
        const LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
        SendMessageA(list, CB_SETCURSEL, number >= 0 && number < count ? (WPARAM)number : (WPARAM)-1, 0);
        StoreNumber(list, (int32_t)SendMessageA(list, CB_GETCURSEL, 0, 0));
        return 1;
    }
    return ClassProc(list, message, wParam, lParam);
}

LRESULT CALLBACK ColourButtonStateProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == PM_WRITESTATE) {
        const uint32_t *variable = NumberVariable(button);
        WriteStateColour(reinterpret_cast<FILE *>(lParam), ControlId(button), variable ? *variable : 0);
        return 0;
    }
    if (message == PM_READSTATE) {
        int32_t number;
        if (!LineNumber(lParam, StateColourButton, &number, nullptr)) return 0;
        char text[16];
        snprintf(text, sizeof text, "%lu", (unsigned long)(uint32_t)number);
        SetWindowTextA(button, text);
        StoreNumber(button, number);
        InvalidateRect(button, nullptr, TRUE);
        return 1;
    }
    return ClassProc(button, message, wParam, lParam);
}

LRESULT CALLBACK TextFieldStateProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == PM_WRITESTATE) {
        char text[StateTextMaximum + 1] = {};
        GetWindowTextA(field, text, sizeof text);
        WriteStateText(reinterpret_cast<FILE *>(lParam), ControlId(field), text);
        return 0;
    }
    if (message == PM_READSTATE) {
        int32_t ignored;
        const char *value;
        if (!LineNumber(lParam, StateTextField, &ignored, &value)) return 0;
        SetWindowTextA(field, value);
        if (char *variable = static_cast<char *>(ControlVariable(field))) {
            memset(variable, 0, SettingTextSize);
            GetWindowTextA(field, variable, TextFieldVariableMaximum + 1);
        }
        InvalidateRect(field, nullptr, TRUE);
        return 1;
    }
    return ClassProc(field, message, wParam, lParam);
}

const SUBCLASSPROC kStateProcs[StateKindCount] = {ScrollStateProc, CheckBoxStateProc, ComboBoxStateProc,
                                                  ColourButtonStateProc, TextFieldStateProc};

LRESULT ClassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCDESTROY) {
        const int kind = ControlStateKind(control);
        if (kind >= 0) RemoveWindowSubclass(control, kStateProcs[kind], StateSubclassId);
        RemovePropA(control, kKindProperty);
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

void BindStateControl(HWND control, int kind, void *variable) {
    if (!control || kind < 0 || kind >= StateKindCount) return;
    SetWindowLongPtrA(control, GWLP_USERDATA, (LONG_PTR)variable);
    // One state procedure per control; binding again keeps the one it has.
    const int bound = ControlStateKind(control);
    if (bound >= 0 && bound != kind) RemoveWindowSubclass(control, kStateProcs[bound], StateSubclassId);
    if (!SetWindowSubclass(control, kStateProcs[kind], StateSubclassId, 0)) return;
    SetPropA(control, kKindProperty, reinterpret_cast<HANDLE>((INT_PTR)kind + 1));
}

int ControlStateKind(HWND control) {
    if (!control) return -1;
    return (int)(INT_PTR)GetPropA(control, kKindProperty) - 1;
}

void *ControlVariable(HWND control) { return reinterpret_cast<void *>(GetWindowLongPtrA(control, GWLP_USERDATA)); }

void FillListFromText(HWND list, const char *text) {
    // Emptied before the null test, so a null text leaves an empty list rather than the old items.
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    if (!text) return;
    char piece[ListItemMaximum + 1];
    // Items are split at semicolons, and a run of them counts as one: "Red;;Blue" gives two items.
    // A leading semicolon adds no item, and skipping it keeps the loop moving.
    while (*text) {
        size_t length = 0;
        while (text[length] && text[length] != ';') length++;
        // A piece longer than an item may be goes in as several items.
        for (size_t start = 0; start < length; start += ListItemMaximum) {
            size_t part = length - start < (size_t)ListItemMaximum ? length - start : (size_t)ListItemMaximum;
            memcpy(piece, text + start, part);
            piece[part] = 0;
            SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)piece);
        }
        text += length;
        while (*text == ';') text++;
    }
}
