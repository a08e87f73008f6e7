/* inputs_outputs.h - what a command reads and where it writes.
 *
 * TakeInputAndOutput takes INPUT OUTPUT of a command (or --sample OUTPUT, or -o OUTPUT; only
 * OUTPUT when inputAllowed is false) and checks them: 0 or a usage exit code (usage is the
 * message for a wrong count; pngOnly: the command writes one .png file).
 * OpenInput reads the input (a file, '-' for standard input, or the built-in sample) into
 * SourceAnimation, transparency kept: 0 or ExitInputFailed naming it; a reader's warning goes to
 * stderr. PrepareSourceAndOptions does that and then applies the options (an effect
 * document's palette choice depends on the source). ComposeSource composes transparent
 * source pixels over the background colour the effects use. SetSourceDelays gives every
 * frame of the source the delay of --delay when the output holds delays (0 or
 * ExitInputFailed), and without --delay warns when a GIF's frames came from PNG files, which
 * hold no delays.
 * OutputKind is the kind an output path asks for ('-' by --format, gif without one);
 * CheckOutput says whether this build writes it (0 or a usage exit code), warns when --format
 * names another kind than a named output's, and refuses standard output on a terminal (exit 1).
 * WriteOutput writes an output ('-' through a temporary file copied to standard output;
 * singleFile: one .png file named as given; tooManyColours, where given, is set instead of a
 * message when a GIF's frames need a colour reduction, GifTooManyColoursError). PNG frames say
 * once that they hold no timing when the animation had some or --delay was given (a PNG
 * output warns of --delay whatever its frame count), name the files they went to unless
 * call.quiet, and warn of numbered files of other programs that a reader of the sequence would
 * take for its next frames.
 * CopyToStandardOutput copies a finished file to standard output.
 * TakeInputAndOutput refuses an output that would replace or remove any file the input names
 * (every frame of a sequence; for PNG frames, every numbered file of the output's pattern).
 * Both return 0 or ExitInputFailed naming what could not be written.
 */
#ifndef VORTICA_INPUTS_OUTPUTS_H
#define VORTICA_INPUTS_OUTPUTS_H

#include <string>

#include "formats/image_files.h"
#include "apps/common/safe_output.h"
#include "apps/vortica/invocation.h"

namespace vortica {

// A temporary file of the program's own, removed when it goes. It is created at once, new
// and readable by the user alone, so that no one else can read what passes through it or
// put a file of their own in its place; whatever replaces it keeps that mode.
struct TemporaryFile {
    std::string path;
    explicit TemporaryFile(const std::string &extension);
    ~TemporaryFile();
};

// The input: a file, standard input or the built-in sample. name is what messages call it.
struct Input {
    std::string path, name;
    AnimationFileInfo info;
};

AnimationFileKind OutputKind(const std::string &path, const std::string &format);
int CheckOutput(const std::string &path, const std::string &format);
int TakeInputAndOutput(Invocation *call, const char *usage, bool inputAllowed, Input *input, std::string *output,
                       bool pngOnly = false);
int OpenInput(Input *input, const Invocation &call);
int PrepareSourceAndOptions(Invocation *call, Input *input);
int ComposeSource(const std::string &name);
int SetSourceDelays(const Invocation &call, const Input &input, AnimationFileKind output);
int CopyToStandardOutput(const std::string &path);
int WriteOutput(const Invocation &call, const std::string &path, const OutputAnimation &output, bool singleFile = false,
                bool *tooManyColours = nullptr);

}  // namespace vortica

#endif /* VORTICA_INPUTS_OUTPUTS_H */
