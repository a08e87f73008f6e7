// The About box: title, version and a word on the web page, the animated logo, Help and the
// maker's web page through the shell.
#include "plugin/about_win32.h"

#include <shellapi.h>

#include <stdio.h>

// Runs a modal box whose texts come from one constant record, handed to the dialog procedure as
// its start parameter. WM_INITDIALOG converts the buttons, fills the controls and starts the logo;
// timer and draw messages then keep the logo going until WM_DESTROY stops it. The title font is
// held in a file-wide handle, because it has to outlive the dialog procedure's last message and is
// deleted once the modal call has returned.
const char *AboutWebPageAddress = "https://orvelle.example/vortica/";

namespace {

// AboutBoxProc takes the title from the record it is passed, while AboutVersionLine reads kAbout
// directly, so the version line can be had without opening the box.
struct AboutInputs {
    const char *title;
    int major, minor;
    char letter;
    int revision;
};
const AboutInputs kAbout = {"Vortica #1 Plugin", 16, 0, 'a', 1};

const char kBrowserErrorText[] = "There has been an error accessing your web browser.";
const char kParagraph[] =
    "Vortica #1 turns every frame of your animation into something new with one of twenty "
    "effects, and hands it back to your animation program ready to save.\r\n\r\n"
    "News, more effects and answers to common questions are on Orvelle's web page: click "
    "Web page to open it in your browser.";
const int kButtons[] = {IDOK, AboutWebPageButton, IdHelp};
enum { TitleFontHeight = 28 };

HFONT TitleFont = nullptr;

void OpenWebPage(HWND box) {
    const INT_PTR result = (INT_PTR)ShellExecuteA(box, "open", AboutWebPageAddress, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32; 32 and below are error codes.
    if (result <= 32) ShowMessage(box, kBrowserErrorText);
}

INT_PTR CALLBACK AboutBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    // A timer message that LogoTick does not take falls through the switch and is left to the
    // dialog's default handling.
    if (message == WM_TIMER && LogoTick(box, AboutLogoControl, wParam)) return TRUE;
    switch (message) {
    case WM_CTLCOLORSTATIC:
        // The transparent text background and the hollow brush let the face colour painted by
        // WM_ERASEBKGND show through behind the static texts.
        SetTextColor((HDC)wParam, GetSysColor(COLOR_WINDOWTEXT));
        SetBkMode((HDC)wParam, TRANSPARENT);
        return (INT_PTR)GetStockObject(HOLLOW_BRUSH);
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(box, &client);
        FillRect((HDC)wParam, &client, GetSysColorBrush(COLOR_BTNFACE));
        // A dialog procedure's own return value just says "handled"; the message's real result,
        // here 1 for "background erased", travels through DWLP_MSGRESULT.
        SetWindowLongPtrA(box, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    case WM_DRAWITEM:
        if (wParam == AboutLogoControl) return PaintLogo(box, (const DRAWITEMSTRUCT *)lParam, AboutLogoControl);
        return FALSE;
    case WM_INITDIALOG: {
        const AboutInputs *inputs = (const AboutInputs *)lParam;
        for (int id : kButtons) MakeOwnerDrawnButton(box, id);
        TitleFont = CreateFontA(TitleFontHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_ROMAN, "Times New Roman");
        SendDlgItemMessageA(box, AboutTitleControl, WM_SETFONT, (WPARAM)TitleFont, FALSE);
        char text[1024];
        char version[64];
        AboutVersionLine(version, sizeof version);
        snprintf(text, sizeof text, "%s\r\n\r\n%s", version, kParagraph);
        SetDlgItemTextA(box, AboutTextControl, text);
        SetDlgItemTextA(box, AboutTitleControl, inputs->title);
        StartLogo(box, AboutLogoControl);
        CentreOnScreen(box);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        // The close box and Escape send Cancel: they close the box as Close does.
        case IDCANCEL:
            EndDialog(box, 1);
            return TRUE;
        case IdHelp:
            ShowHelpDocument(box, "ABOUT");
            return TRUE;
        case AboutWebPageButton:
            OpenWebPage(box);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // The title control still holds the font until it is destroyed, after the box.
        StopLogo(box, AboutLogoControl);
        return FALSE;
    }
    return FALSE;
}

}  // namespace

void AboutVersionLine(char *text, size_t size) {
    // With the values in kAbout this gives "Version 16.0a (revision 1)". A buffer that is too
    // small gets a cut but terminated text.
    snprintf(text, size, "Version %d.%d%c (revision %d)", kAbout.major, kAbout.minor, kAbout.letter, kAbout.revision);
}

void ShowAboutBox(HWND owner) {
    DialogBoxParamA(PluginModule, MAKEINTRESOURCEA(AboutTemplate), owner, AboutBoxProc, (LPARAM)&kAbout);
    // Every control of the box is gone now.
    if (TitleFont) DeleteObject(TitleFont);
    // Cleared so that a later call whose box fails to open does not delete the same font again.
    TitleFont = nullptr;
}
