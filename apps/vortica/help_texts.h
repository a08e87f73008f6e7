/* help_texts.h - what 'vortica --help', 'vortica COMMAND --help' and --version print. */
#ifndef VORTICA_HELP_TEXTS_H
#define VORTICA_HELP_TEXTS_H

extern const char VorticaVersionText[];
extern const char MainHelpText[];
extern const char EffectOptionsHelpText[]; /* the options of apply and preview */
extern const char ColourDefaultsHelpText[]; /* what they do by default, after the options */
extern const char ApplyHelpText[];
extern const char ApplyExtraHelpText[];
extern const char PreviewHelpText[];
extern const char EffectsHelpText[];
extern const char KeysHelpText[];
extern const char ConvertHelpText[];
extern const char SampleHelpText[];

#endif /* VORTICA_HELP_TEXTS_H */
