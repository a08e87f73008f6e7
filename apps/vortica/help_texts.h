/* help_texts.h - what 'vortica --help', 'vortica COMMAND --help' and --version print.
 *
 *   VorticaCommands   the commands, in the order the main help lists them; null-terminated.
 *   CommandHelpText   the whole text 'vortica COMMAND --help' prints, pieced together from the
 *                     texts below; empty for a name that is no command. The manual page and
 *                     the shell completion are written from the same texts at build time.
 *                     Every line fits 72 columns: 80 in the manual page's indented blocks. */
#ifndef VORTICA_HELP_TEXTS_H
#define VORTICA_HELP_TEXTS_H

#include <string>

extern const char VorticaVersionText[];
extern const char MainHelpText[];
extern const char EffectOptionsHelpText[]; /* the options of apply and preview */
extern const char OutputOptionsHelpText[]; /* -o and --format */
extern const char DelayHelpText[];         /* --delay of apply and convert */
extern const char JobsHelpText[];          /* --jobs of preview and convert */
extern const char ApplyJobsHelpText[];     /* --jobs of apply, Water Drops' exception included */
extern const char CommonOptionsHelpText[]; /* -q, --help and --version, which every command takes */
extern const char ColourDefaultsHelpText[]; /* what they do by default, after the options */
extern const char ApplyHelpText[];
extern const char ApplyExtraHelpText[];
extern const char PreviewHelpText[];
extern const char EffectsHelpText[];
extern const char KeysHelpText[];
extern const char ConvertHelpText[];
extern const char SampleHelpText[];

extern const char *const VorticaCommands[];
std::string CommandHelpText(const std::string &command);

#endif /* VORTICA_HELP_TEXTS_H */
