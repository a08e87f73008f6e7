/* plugin_win32.h - the Windows module: what its files share.
 *
 * The module reads controls, calls the engine and draws; it computes nothing of images.
 * Everything runs on the host's user-interface thread inside PLUGIN16DoBuild.
 *
 * Module-wide values (they outlive one use while the library stays loaded):
 *   PluginModule        the module handle DllMain keeps; it locates every resource.
 *   MainWindow, MainHost  the main window and the HostRecord of the current use (null
 *                       outside it).
 *   ButtonLook          the host's button look (0 plain push buttons); 1 until the main
 *                       window sets it from the HostRecord.
 *   FileDialogWidth/Height  the saved size of the file dialogs, 0 at first.
 *
 * Seams: each feature below lives in its own file, called from the dialog procedures:
 *   MakeOwnerDrawnButton(dialog, id)   buttons_win32.cpp; 1 when the button was converted.
 *   PaintMainWindowItem(window, item)  paint_win32.cpp; WM_DRAWITEM of the main window.
 *   DrawDib(dc, x, y, dib)             paint_win32.cpp; draws a PackedDib at a point.
 *   StartLogo/LogoTick/PaintLogo/StopLogo  logo_win32.cpp; the animated logo of a control.
 *                       LogoTick returns 1 when timerId is the running logo's timer (the
 *                       message is then handled); PaintLogo 1 when it painted the item.
 *   ShowAboutBox(owner)                about_win32.cpp; the About box, modal.
 *   DocumentDialogCommand(window, id)  document_dialogs_win32.cpp; the Open/Save button (36)
 *                       and its menu commands 37 to 39. 1 when the command was handled.
 *
 * Messages (messages_win32.cpp):
 *   LoadMessageText(number)   string-table text into the shared buffer, else the fallback text.
 *   ShowMessage(owner, text)  the "MessageBox" dialog, modal over owner; owner repainted after.
 *   ShowHelpDocument(window, anchor)  ShowHelp (code 9) with "VTXPLug1.HTML#anchor"; a
 *                       message when the host cannot show it. Returns 1.
 *   CentreOnScreen(window)    moves the window to the middle of the screen, size kept.
 *
 * Effect panes (panes_win32.cpp):
 *   InstallEffectPane(window, entry)  clones the entry's pane template into the window and
 *                       binds its controls to their variables with the state procedures. 1.
 *   ShowEffectPane(window, index)     shows exactly the pane controls of that table entry.
 *   ReadParamPosition(window, id)     a scroll bar's position clamped into its range.
 *   ReadPaneValues(window, entry, values)  the entry's parameter values from its controls.
 *   PaneScroll(window, bar, code, position)  WM_HSCROLL from a pane scroll bar.
 *   SetValueDisplay(window, barId, position)  the bar's value display, offset included.
 *
 * State procedures (state_controls_win32.cpp): SCROLL, CHKBOX, CMBBOX, CLRBTN, TXTFLD.
 *   BindStateControl(control, kind, variable)  subclasses a control with its state procedure
 *                       (SetWindowSubclass; binding again replaces it) and stores the
 *                       variable's address in its user data.
 *   ControlStateKind(control)  the control's StateKind, or -1 when it has no state procedure.
 *   ControlVariable(control)   the address in its user data (a uint32_t or a text).
 *
 * Effect documents through the controls (documents_win32.cpp), with their messages:
 *   WriteWindowDocument(window, path), ReadWindowDocument(window, path)  1 on success. The
 *                       reader sends each control only the last line of its own kind that the
 *                       document holds for it (the outcome of sending every line, as each
 *                       line overrides the earlier ones whole), then, when the effect list
 *                       is left without a selection, selects DefaultEffectIndex and says so.
 *
 * Main window (main_window_win32.cpp):
 *   DefaultEffectIndex()  the effect a setting or a document that names none falls back to.
 *   ApplyInterlocks(window)  the enabled states that the option boxes keep when clicked (list
 *                       13 and box 14, button 54 and box 53, the host's true-colour and
 *                       supercompression flags), after the boxes were set some other way.
 *   UpdatePathTip()     the path field's tip takes FileNamePath.
 *   FitSourcePath(dc, path, width, shown, size)  paint_win32.cpp; what the path field shows in
 *                       width pixels: the path with DT_PATH_ELLIPSIS (the format flag it
 *                       returns), or, when even "...\name" does not fit, the name cut to end
 *                       in "..." (returns 0).
 */
#ifndef VORTICA_PLUGIN_WIN32_H
#define VORTICA_PLUGIN_WIN32_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include "effects/effect.h"
#include "host/host_interface.h"
#include "host/host_requests.h"

/* Private window messages. */
enum : UINT {
    PM_EFFECTPANES = WM_USER + 200, /* wParam 0: fill the list and install panes; 1: show the pane */
    PM_WRITESTATE = WM_USER + 310,  /* lParam: FILE *; append the control's state line */
    PM_READSTATE = WM_USER + 311,   /* lParam: the line; apply it */
};

/* Main-window control ids. */
enum : int {
    IdBuild = 1, IdCancel = 2, IdHelp = 9, IdTrueColour = 10, IdSourceSize = 12, IdPaletteList = 13,
    IdCustomPalette = 14, IdDither = 15, IdLogo = 17, IdAbout = 18, IdSupercompress = 19,
    IdAddComment = 20, IdTest = 24, IdPreview = 25, IdOpenSave = 36, IdMenuOpen = 37, IdMenuSave = 38,
    IdMenuSaveAs = 39, IdSourcePath = 41, IdSelect = 51, IdReopenSource = 52, IdLocalBackground = 53,
    IdBackgroundColour = 54, IdSupercompressNote = 55, IdEffectList = 50,
};

enum : UINT_PTR { PreviewTimerId = 15, LogoTimerId = 99 };

/* Dialog templates and strings. */
enum { MainWindowTemplate = 1000, PaneTemplateBase = 7400, AboutTemplate = 8900 };
#define MESSAGE_BOX_TEMPLATE "MessageBox"

extern HINSTANCE PluginModule;
extern HWND MainWindow;
extern const HostRecord *MainHost;
extern uint32_t ButtonLook;
extern int32_t FileDialogWidth, FileDialogHeight;

/* Seams. */
int MakeOwnerDrawnButton(HWND dialog, int controlId);
void PaintMainWindowItem(HWND window, const DRAWITEMSTRUCT *item);
void DrawDib(HDC dc, int x, int y, HGLOBAL dib);
UINT FitSourcePath(HDC dc, const char *path, int width, char *shown, size_t size);
void StartLogo(HWND dialog, int controlId);
int LogoTick(HWND dialog, int controlId, UINT_PTR timerId);
int PaintLogo(HWND dialog, const DRAWITEMSTRUCT *item, int controlId);
void StopLogo(HWND dialog, int controlId);
void ShowAboutBox(HWND owner);
int DocumentDialogCommand(HWND window, int commandId);

/* Messages. */
enum { MessageBufferSize = 1024 };
const char *LoadMessageText(UINT number);
void ShowMessage(HWND owner, const char *text);
int ShowHelpDocument(HWND window, const char *anchor);
void CentreOnScreen(HWND window);

/* Effect panes. */
int32_t InstallEffectPane(HWND window, const EffectEntry *entry);
void ShowEffectPane(HWND window, int32_t index);
int32_t ReadParamPosition(HWND window, int controlId);
int32_t ReadPaneValues(HWND window, const EffectEntry *entry, int32_t *values);
void PaneScroll(HWND window, HWND bar, int code, int position);
void SetValueDisplay(HWND window, int barId, int32_t position);
int IsEffectControlId(int id);

/* State procedures. */
void BindStateControl(HWND control, int kind, void *variable);
int ControlStateKind(HWND control);
void *ControlVariable(HWND control);
void FillListFromText(HWND list, const char *text);

/* Main window (main_window_win32.cpp). ShellFolder: a shell folder (CSIDL_...) with a
 * trailing backslash, at most 260 characters, or "" when the shell has none. */
void ShellFolder(int folderId, char *folder);
INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int32_t SelectedEffectIndex(HWND window);
int32_t DefaultEffectIndex(void);
void RepaintPreview(HWND window);
void RestartPreviewTimer(HWND window);
void PickBackgroundColour(HWND window, HWND button);
void ApplyInterlocks(HWND window);
void UpdatePathTip(void);

/* Effect documents through the controls. */
int32_t WriteWindowDocument(HWND window, const char *path);
int32_t ReadWindowDocument(HWND window, const char *path);

#endif /* VORTICA_PLUGIN_WIN32_H */
