/* settings_lines.h - what the hosts tell a user about the lines of a settings file they read.
 *
 *   SkippedSettingLine(number, piece, applied)  for a piece that ReadSettingsFileWith saw:
 *       "line N: no setting is called "KEY"; the line is skipped" when no setting took it,
 *       or "" for an applied line, an empty one, a comment, a section heading or a key the
 *       file only carries for the plug-in (written-only).
 */
#ifndef VORTICA_SETTINGS_LINES_H
#define VORTICA_SETTINGS_LINES_H

#include <stdint.h>

#include <string>

std::string SkippedSettingLine(int32_t number, const char *piece, int32_t applied);

#endif /* VORTICA_SETTINGS_LINES_H */
