// The About box. Until it exists the About button does nothing.
#include "plugin/plugin_win32.h"

void ShowAboutBox(HWND) {}
