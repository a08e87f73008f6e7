/* settings_file.h - the settings table and the settings file.
 *
 * SettingsTable lists every setting in the order of the file: the fixed settings of
 * settings/settings.h, with the effect parameters (keys "Style" + three-digit style number + the
 * parameter's name, in style-number order and each effect's declaration order) between
 * ShowFileOpenPreview and Truecolour. Keys compare with case.
 *
 *   SettingsTable       the table and its entry count (SettingsCount) in *count when not null.
 *   FindSetting         the readable entry (not written-only) whose key equals key; or null.
 *   ApplySettingLine    applies one line of the file ("Key = value") to its variable, as
 *                       ReadSettings does; 1 when a setting took the value, 0 for comments,
 *                       empty lines and unknown keys. Ignores the Shift key.
 *   ReadSignedDecimal   leading sign and digits; no digits give 0, a number beyond the signed
 *                       32-bit range the nearest limit. *end (when not null) gets the first
 *                       character after the number.
 *   ReadSettingsFile    applies every line of the file at path (none while the Shift key is
 *                       down, though the file is still read through); a UTF-8 byte-order
 *                       mark before the first line is skipped. 0 when it cannot be opened,
 *                       else 1.
 *   ReadSettingsFileWith  the same, telling lineSeen (when not null) of every piece read, with
 *                       its line number (from 1) and whether a setting took its value; a line
 *                       longer than a read comes in several pieces, each with the line's number.
 *   WriteSettingsFile   writes the heading and every entry to path through a temporary file
 *                       in the same folder that then replaces it, so a failed write leaves
 *                       the old file as it was. 1 on success, 0 on failure.
 *   SettingsFilePath    the file the two below use: the override when one is set, else the
 *                       application-data folder ($APPDATA; elsewhere than Windows, when it is
 *                       not set, $XDG_CONFIG_HOME or ~/.config), then "Orvelle" and
 *                       "vtxplug1.ini", at most SettingsPathMaximum characters. Writes the path
 *                       into path[SettingsPathSize] and returns 1, or writes "" and returns 0
 *                       when no folder is known.
 *   SetSettingsFilePath another file in place of the usual one; null or "" restores it. A
 *                       path longer than SettingsPathMaximum is not cut: it gives no file.
 *   ReadSettings, WriteSettings  ReadSettingsFile and WriteSettingsFile on SettingsFilePath;
 *                       failures are silent.
 *   ShiftKeyDown        1 while the Shift key is down: asks ShiftKeyTest, which the Windows
 *                       adaptor sets; 0 while it is null.
 *
 * Replacing a file safely (settings and effect documents): OpenReplacement opens a
 * temporary file beside path, under a name of its own (PATH.NUMBER.tmp, NUMBER the 16 hex
 * digits of ReplacementNumber(), by default unique to each call; a name that exists is not
 * taken), for binary writing (null on failure); FinishReplacement closes
 * it and, when every write succeeded, renames it over path; otherwise, or when the rename
 * fails, it removes the temporary file. 1 on success. Files are written in binary with
 * explicit "\r\n" line ends, so they are the same bytes on every system.
 */
#ifndef VORTICA_SETTINGS_FILE_H
#define VORTICA_SETTINGS_FILE_H

#include <stdint.h>
#include <stdio.h>

#include "settings/settings.h"

enum SettingKind { SettingBoolean, SettingNumber, SettingText, SettingWrittenOnly };

typedef struct SettingEntry {
    const char *key;
    void *variable;        /* uint32_t, or char[SettingTextSize] for texts; null when written only */
    SettingKind kind;
    uint32_t writtenValue; /* the built-in value of a written-only entry */
} SettingEntry;

enum { SettingsCount = 66, SettingsPathMaximum = 260, SettingsPathSize = SettingsPathMaximum + 1 };

/* The settings file's line format. */
extern const char SettingsLineEnd[];  /* "\r\n" */

const SettingEntry *SettingsTable(int32_t *count);
const SettingEntry *FindSetting(const char *key);
int32_t ApplySettingLine(const char *line);
int32_t ReadSignedDecimal(const char *text, const char **end);

int32_t ReadSettingsFile(const char *path);
typedef void (*SettingsLineSeen)(void *context, int32_t lineNumber, const char *piece, int32_t applied);
int32_t ReadSettingsFileWith(const char *path, SettingsLineSeen lineSeen, void *context);
int32_t WriteSettingsFile(const char *path);
int32_t SettingsFilePath(char *path);
void SetSettingsFilePath(const char *path);
void ReadSettings(void);
void WriteSettings(void);

extern int32_t (*ShiftKeyTest)(void);
int32_t ShiftKeyDown(void);

enum { ReplacementPathSize = 4096 };
typedef struct ReplacementFile {
    FILE *file;
    char temporaryPath[ReplacementPathSize];
    char path[ReplacementPathSize];
} ReplacementFile;

extern unsigned long long (*ReplacementNumber)(void);
FILE *OpenReplacement(ReplacementFile *replacement, const char *path);
int32_t FinishReplacement(ReplacementFile *replacement);

#endif /* VORTICA_SETTINGS_FILE_H */
