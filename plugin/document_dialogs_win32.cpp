// The Open/Save button's menu and its file dialogs. Until they exist the button does nothing.
#include "plugin/plugin_win32.h"

int DocumentDialogCommand(HWND, int commandId) {
    return commandId >= IdOpenSave && commandId <= IdMenuSaveAs;
}
