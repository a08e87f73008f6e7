/* settings.h - the persistent settings: one module-wide variable per setting.
 *
 * The variables hold their defaults when the library is loaded; ReadSettings applies the
 * settings file over them and WriteSettings writes them all back (settings/settings_file.h). Text
 * settings hold at most 260 characters and a terminating zero. Effect parameters are
 * settings too; their variables live in the effect files beside their declarations
 * (effects/effect.h), and the settings table takes them from there.
 */
#ifndef VORTICA_SETTINGS_H
#define VORTICA_SETTINGS_H

#include <stdint.h>

enum { SettingTextSize = 261 };

extern uint32_t AddDescriptiveCommentBlock; /* check box 20 */
extern char CurrentFileName[SettingTextSize];
extern uint32_t DitherBrightness;
extern uint32_t DitherContrast;
extern uint32_t FastRemap;
extern char FileNamePath[SettingTextSize];  /* field 41 */
extern uint32_t FirstRun;
extern char ImageFile[SettingTextSize];
extern uint32_t LocalBackgroundColor;       /* button 54 */
extern uint32_t LocalBackgroundUse;         /* check box 53 */
extern uint32_t MainDither;                 /* check box 15 */
extern uint32_t MainEffect;                 /* effect list 50 */
extern uint32_t MainMaskBackground;
extern uint32_t MainPalette;                /* palette list 13 */
extern uint32_t MainRolling;
extern uint32_t MainSupercompress;          /* check box 19 */
extern char OpenPath[SettingTextSize];
extern uint32_t ReloadPreviousSession;
extern uint32_t SampleWindowKeyLine;
extern uint32_t ShowFileOpenPreview;
extern uint32_t Truecolour;                 /* check box 10 */
extern uint32_t UpdateDelay;

/* The built-in values of the two written-only settings. */
enum { PatchLevelValue = 1, VersionNumberValue = 512 };

/* Check box 14 ("Custom palette"): not a setting, so it lasts while the library is loaded. */
extern uint32_t CustomPalette;

#endif /* VORTICA_SETTINGS_H */
