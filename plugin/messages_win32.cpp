// Message boxes from the plug-in's own template, string-table texts and the help document.
#include "plugin/plugin_win32.h"

#include <stdio.h>
#include <string.h>

namespace {

// Shows modal message boxes, looks up their wording in the string table and asks the host to open
// the help document. The text reaches the dialog procedure as its creation parameter, and a help
// request that fails ends in such a box. LoadMessageText hands out one shared buffer, so its
// result holds until the next call.
const char kFallbackText[] = "String table error - this application may be damaged";
const char kHelpDocument[] = "VTXPLug1.HTML";
const char kHelpErrorText[] = "There has been an error displaying the Help document.";
enum { MessageTextControl = 101, HelpNameMaximum = 260 };

char MessageBuffer[MessageBufferSize];

INT_PTR CALLBACK MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetDlgItemTextA(box, MessageTextControl, reinterpret_cast<const char *>(lParam));
        static const int kButtons[] = {IDOK, IDCANCEL, IDYES, IDNO};
        for (int id : kButtons) MakeOwnerDrawnButton(box, id);
        // Yes takes the focus where the template has it, else OK; with neither, the system picks.
        HWND focus = GetDlgItem(box, IDYES) ? GetDlgItem(box, IDYES) : GetDlgItem(box, IDOK);
        if (focus) SetFocus(focus);
        CentreOnScreen(box);
        // FALSE: the focus stays where it was put, not on the dialog's first tab stop.
        return focus ? FALSE : TRUE;
    }
    case WM_COMMAND:
        // The whole wParam is compared, so a notification with a nonzero code in the high word
        // does not close the box.
        if (wParam == IDOK || wParam == IDCANCEL || wParam == IDYES || wParam == IDNO) {
            EndDialog(box, (INT_PTR)wParam);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

const char *LoadMessageText(UINT number) {
    // A missing string loads as length 0 and gives the fallback, so callers never get null.
    if (LoadStringA(PluginModule, number, MessageBuffer, sizeof MessageBuffer) <= 0)
        snprintf(MessageBuffer, sizeof MessageBuffer, "%s", kFallbackText);
    return MessageBuffer;
}

void ShowMessage(HWND owner, const char *text) {
    DialogBoxParamA(PluginModule, MESSAGE_BOX_TEMPLATE, owner, MessageBoxProc, (LPARAM)text);
    if (owner) RedrawWindow(owner, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

int ShowHelpDocument(HWND window, const char *anchor) {
    char name[HelpNameMaximum + 1];
    if (anchor && *anchor)
        snprintf(name, sizeof name, "%s#%s", kHelpDocument, anchor);
    else
        snprintf(name, sizeof name, "%s", kHelpDocument);
    // A missing host, a missing callback and a zero answer all lead to the error box.
    if (!MainHost || !MainHost->HostCallback || !MainHost->HostCallback(nullptr, ShowHelp, 0, name))
        ShowMessage(window, kHelpErrorText);
    return 1;
}

void CentreOnScreen(HWND window) {
    RECT rect;
    if (!GetWindowRect(window, &rect)) return;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // A 400-pixel window on a 1920-pixel screen starts at 760.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
