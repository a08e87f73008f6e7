/* commands.h - the vortica program: apply, preview, effects, convert, sample.
 *
 * VorticaMain runs one command line and returns the exit code: 0 done, 1 the input could not
 * be processed (a one-line message naming the file on stderr), 2 wrong usage. It leaves the
 * settings variables and SourceAnimation as it found them, so it can run again in the same
 * process (the tests do). Nothing is written unless the whole output could be made; outputs
 * are written through temporary files.
 */
#ifndef VORTICA_COMMANDS_H
#define VORTICA_COMMANDS_H

enum { ExitDone = 0, ExitInputFailed = 1, ExitUsage = 2 };

int VorticaMain(int argc, char **argv);

#endif /* VORTICA_COMMANDS_H */
