/* about_win32.h - the About box (template 8900), opened by ShowAboutBox (plugin_win32.h).
 *
 *   AboutWebPageAddress  what the Web page button asks the shell to open with "open"; a test
 *                        may point it at something the shell cannot open.
 *   AboutVersionLine     writes "Version %d.%d%c (revision %d)" of the box's version into
 *                        text[size].
 */
#ifndef VORTICA_ABOUT_WIN32_H
#define VORTICA_ABOUT_WIN32_H

#include "plugin/plugin_win32.h"

enum { AboutTitleControl = 101, AboutTextControl = 102, AboutWebPageButton = 205, AboutLogoControl = 106 };

extern const char *AboutWebPageAddress;
void AboutVersionLine(char *text, size_t size);

#endif /* VORTICA_ABOUT_WIN32_H */
