// The Open/Save button (36): its pop-up menu and the Open and Save-as dialogs of effect
// documents, with the hook every file dialog of the plug-in gets.
#include "plugin/document_dialogs_win32.h"

#include <commdlg.h>

#include <stdio.h>
#include <string.h>

#include "settings/settings.h"

namespace {

// Turns the Open/Save button's commands into a pop-up menu, file dialogs, and reads or writes of
// the window's document. DocumentDialogCommand is the way in, and the menu's choice comes back to
// it as a further command sent to the window. CurrentFileName links the steps: it gives Open its
// starting folder, Save its target and Save as its suggested name. Both dialogs share one record
// setup and one hook, which restyles their buttons, places them, and keeps their size for the next
// one.
const char kFilter[] = "VX1 files\0*.VX1\0All files\0*.*\0";
const char kDefaultExtension[] = "VX1";
const char kUntitled[] = "untitled.vx1";
enum { FileNameBufferSize = 260, CurrentNameMaximum = SettingTextSize - 1, PlaceFileDialog = WM_USER + 200,
       SmallestSavedSize = 128 };
// OFN_NOCHANGEDIR keeps browsing from changing the current directory, which the plug-in shares
// with its host process.
const DWORD kCommonFlags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;

// Where the file-name part (name and extension) of a path starts.
const char *FileNamePart(const char *path) {
    const char *name = path;
    for (const char *c = path; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
    return name;
}

void SetCurrentFileName(const char *path) {
    snprintf(CurrentFileName, sizeof CurrentFileName, "%.*s", (int)CurrentNameMaximum, path);
}

void PlaceFileDialogWindow(HWND fileDialog) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int width = FileDialogWidth, height = FileDialogHeight;
    // A stored size below 128 in either direction counts as none, and the dialog is centred as it
    // is. Otherwise 800 on a 1920-pixel screen gives left = 560, while a dialog wider than the
    // screen starts at 0.
    if (width >= SmallestSavedSize && height >= SmallestSavedSize) {
        const int left = (screenWidth - (width < screenWidth ? width : screenWidth)) / 2;
        const int top = (screenHeight - (height < screenHeight ? height : screenHeight)) / 2;
        if (SetWindowPos(fileDialog, nullptr, left, top, width, height, SWP_NOZORDER)) return;
    }
    CentreOnScreen(fileDialog);
}

OPENFILENAMEA FileDialogRecord(HWND window, char *fileName, DWORD flags) {
    OPENFILENAMEA record = {};
    record.lStructSize = sizeof record;
    record.hwndOwner = window;
    record.lpstrFilter = kFilter;
    record.nFilterIndex = 1;
    record.lpstrFile = fileName;
    record.nMaxFile = FileNameBufferSize;
    record.lpstrDefExt = kDefaultExtension;
    record.Flags = kCommonFlags | flags;
    record.lpfnHook = FileDialogHook;
    return record;
}

void OpenDocument(HWND window) {
    char folder[FileNameBufferSize + 1];
    // The length of everything before the name: "C:\fx\a.vx1" leaves "C:\fx\". A bare name leaves
    // an empty folder, and the dialog then gets null and picks its own starting place.
    const size_t folderLength = (size_t)(FileNamePart(CurrentFileName) - CurrentFileName);
    snprintf(folder, sizeof folder, "%.*s", (int)folderLength, CurrentFileName);
    const size_t length = strlen(folder);
    if (length && folder[length - 1] != '\\' && length + 1 < sizeof folder) strcat(folder, "\\");
    char fileName[FileNameBufferSize] = {};
    OPENFILENAMEA record = FileDialogRecord(window, fileName, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    record.lpstrInitialDir = folder[0] ? folder : nullptr;
    if (!GetOpenFileNameA(&record)) return;
    // A file that could not be read is not the current document: Save must not overwrite it.
    if (ReadWindowDocument(window, fileName)) SetCurrentFileName(fileName);
}

void SaveDocumentAs(HWND window) {
    char fileName[FileNameBufferSize] = {};
    snprintf(fileName, sizeof fileName, "%s", CurrentFileName);
    OPENFILENAMEA record = FileDialogRecord(window, fileName, OFN_OVERWRITEPROMPT);
    // Cancelling returns before anything is written, so the current name stays.
    if (!GetSaveFileNameA(&record)) return;
    WriteWindowDocument(window, fileName);
    SetCurrentFileName(fileName);
}

void ShowOpenSaveMenu(HWND window) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuA(menu, MF_STRING, IdMenuOpen, "Open");
    AppendMenuA(menu, MF_STRING, IdMenuSave, "Save");
    AppendMenuA(menu, MF_STRING, IdMenuSaveAs, "Save as...");
    POINT cursor;
    GetCursorPos(&cursor);
    // The chosen item arrives as its command (37 to 39) through the window's own handling.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, cursor.x, cursor.y, 0, window, nullptr);
    DestroyMenu(menu);
}

}  // namespace

// Looks at the name part alone and ignores case, so "C:\fx\UNTITLED.VX1" counts as untitled too.
int IsUntitledDocument(const char *path) {
    return lstrcmpiA(FileNamePart(path), kUntitled) == 0;
}

UINT_PTR CALLBACK FileDialogHook(HWND hookDialog, UINT message, WPARAM, LPARAM) {
    // With OFN_EXPLORER the hook gets a child window; the visible file dialog, which holds the
    // buttons and the size, is its parent.
    HWND fileDialog = GetParent(hookDialog);
    switch (message) {
    case WM_INITDIALOG:
        MakeOwnerDrawnButton(fileDialog, IDOK);
        MakeOwnerDrawnButton(fileDialog, IDCANCEL);
        // Posted instead of done at once, so the dialog is placed after the current initialisation
        // message has been dealt with.
        PostMessageA(hookDialog, PlaceFileDialog, 0, 0);
        break;
    case PlaceFileDialog:
        PlaceFileDialogWindow(fileDialog);
        break;
    case WM_DESTROY: {
        RECT rect;
        // Stores the outer size, the same measure SetWindowPos takes; the position is not kept.
        if (GetWindowRect(fileDialog, &rect)) {
            FileDialogWidth = rect.right - rect.left;
            FileDialogHeight = rect.bottom - rect.top;
        }
        break;
    }
    }
    return 0;
}

int DocumentDialogCommand(HWND window, int commandId) {
    switch (commandId) {
    case IdOpenSave: ShowOpenSaveMenu(window); return 1;
    case IdMenuOpen: OpenDocument(window); return 1;
    case IdMenuSave:
        if (IsUntitledDocument(CurrentFileName))
            SaveDocumentAs(window);
        else
            WriteWindowDocument(window, CurrentFileName);
        return 1;
    case IdMenuSaveAs: SaveDocumentAs(window); return 1;
    }
    // Tells the caller that the command belongs to someone else.
    return 0;
}
