/* document_dialogs_win32.h - the Open/Save menu and the file dialogs of effect documents.
 *
 *   DocumentDialogCommand (plugin_win32.h) handles 36 (the pop-up menu at the cursor: "Open"
 *                       37, "Save" 38, "Save as..." 39) and the three commands. Open starts in
 *                       the folder of CurrentFileName and reads the chosen document; Save writes
 *                       CurrentFileName, or asks as Save as does when its file name is
 *                       untitled.vx1 (any case); Save as starts with CurrentFileName and asks
 *                       before overwriting. After Open and Save as, CurrentFileName is the
 *                       chosen path.
 *   FileDialogHook       the hook of every file dialog: converts the dialog's OK and Cancel
 *                       buttons, gives it the saved size centred on the screen (or centres it
 *                       at its own size when none is saved), and saves its size when it closes.
 *   IsUntitledDocument   1 when the file-name part of path is untitled.vx1, ignoring case.
 */
#ifndef VORTICA_DOCUMENT_DIALOGS_WIN32_H
#define VORTICA_DOCUMENT_DIALOGS_WIN32_H

#include "plugin/plugin_win32.h"

UINT_PTR CALLBACK FileDialogHook(HWND hookDialog, UINT message, WPARAM wParam, LPARAM lParam);
int IsUntitledDocument(const char *path);

#endif /* VORTICA_DOCUMENT_DIALOGS_WIN32_H */
