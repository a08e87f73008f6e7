// What a command reads and where it writes.
#include "apps/vortica/inputs_outputs.h"
#include "apps/common/file_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#define VX_BINARY(f) _setmode(_fileno(f), _O_BINARY)
#define VX_CREATE_PRIVATE(path) _open(path, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE)
#define VX_CLOSE(fd) _close(fd)
#define VX_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define VX_CREATE_PRIVATE(path) open(path, O_WRONLY | O_CREAT | O_EXCL, 0600)
#define VX_CLOSE(fd) close(fd)
#define VX_BINARY(f) ((void)0)
#define VX_ISATTY(f) isatty(fileno(f))
#endif

#include "apps/common/sample_animation.h"
#include "apps/common/task_output.h"
#include "apps/vortica/option_settings.h"
#include "effects/effect_framework.h"
#include "host/animation.h"
#include "pipeline/run_build.h"

namespace fs = std::filesystem;

namespace vortica {

TemporaryFile::TemporaryFile(const std::string &extension) {
    static std::mt19937_64 generator{std::random_device{}()};
    std::error_code ignored;
    const fs::path folder = fs::temp_directory_path(ignored);
    for (int attempt = 0; attempt < 8; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "vortica-%016llx%s", (unsigned long long)generator(), extension.c_str());
        path = NameOf(folder / name);
        ListLiveTemporary(path);
        const int handle = VX_CREATE_PRIVATE(path.c_str());
        if (handle >= 0) {
            VX_CLOSE(handle);
            return;
        }
        ForgetLiveTemporary(path);
    }
}

TemporaryFile::~TemporaryFile() {
    std::error_code ignored;
    fs::remove(PathOf(path), ignored);
    ForgetLiveTemporary(path);
}

namespace {

// Copies to the end of from, or until more than limit bytes came (*tooLong then).
bool CopyStream(FILE *from, FILE *to, uint64_t limit = UINT64_MAX, bool *tooLong = nullptr) {
    char buffer[65536];
    size_t n;
    uint64_t copied = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0) {
        if ((copied += n) > limit) {
            if (tooLong) *tooLong = true;
            return false;
        }
        if (std::fwrite(buffer, 1, n, to) != n) return false;
    }
    return !std::ferror(from);
}

// A stream read once, to its end, into a temporary file; false when it cannot be read. No
// file the readers take is larger than the decoded frames they allow: an endless stream
// (/dev/zero) stops there.
bool SaveStream(FILE *from, const std::string &path, bool *tooLong) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool copied = CopyStream(from, file, (uint64_t)MaxAnimationBytes, tooLong);
    return (std::fclose(file) == 0) && copied;
}

// Whether the path names something that gives its bytes only once (a named pipe, a device,
// /dev/stdin or /dev/fd/N on a pipe): the readers open a file more than once.
bool ReadOnlyOnce(const std::string &path) {
    std::error_code code;
    const fs::file_status status = fs::status(PathOf(path), code);
    return !code && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

// A stream's contents read into a private copy, then read as a file.
HGLOBAL ReadThroughCopy(FILE *stream, AnimationFileInfo *info, std::string *error) {
    TemporaryFile copy("");
    bool tooLong = false;
    errno = 0;
    if (!SaveStream(stream, copy.path, &tooLong)) {
        *error = tooLong ? "too large: more than " + std::to_string(MaxAnimationBytes >> 20) + " MiB"
                         : std::string("cannot be read: ") + std::strerror(errno ? errno : EIO);
        return nullptr;
    }
    return ReadAnimationFile(copy.path, info, error);
}

}  // namespace

// The kind an output path asks for ('-' by --format, gif without one).
AnimationFileKind OutputKind(const std::string &path, const std::string &format) {
    if (path != kStandardStream) return AnimationFileKindOf(path);
    if (format == "png") return FileKindPng;
    if (format == "anm") return FileKindAnm;
    return FileKindGif;
}

// Whether this build writes the output's kind; 0 or a usage exit code.
int CheckOutput(const std::string &path, const std::string &format) {
    const std::string problem = OutputKindProblem(OutputKind(path, format), path);
    if (!problem.empty()) return UsageError(problem);
    if (!format.empty() && path != kStandardStream && OutputKind(path, "") != OutputKind(kStandardStream, format))
        Warn("--format " + format + " is the kind of '-' only; " + path + " is written as its name says");
    // As gifsicle refuses: the bytes of an image are no text for a terminal.
    if (path == kStandardStream && VX_ISATTY(stdout))
        return InputError("standard output", "is a terminal: give an OUTPUT file, or redirect standard output");
    return 0;
}

// The input as SourceAnimation; 0 or an exit code. Transparency is kept for the caller to
// decide what becomes of it; a warning of the reader goes to stderr.
int OpenInput(Input *input, const Invocation &call) {
    HGLOBAL block = nullptr;
    std::string error;
    input->info.keepTransparency = true;
    if (input->path == kSampleInput) {
        input->name = "the built-in sample";
        block = CreateSampleAnimation(call.sampleWidth, call.sampleHeight, call.sampleFrames);
        if (!block) error = "out of memory";
    } else if (input->path == kStandardStream) {
        input->name = "standard input";
        VX_BINARY(stdin);
        block = ReadThroughCopy(stdin, &input->info, &error);
    } else if (ReadOnlyOnce(input->path)) {
        input->name = input->path;
        FILE *stream = std::fopen(input->path.c_str(), "rb");
        if (!stream)
            error = std::strerror(errno);
        else
            block = ReadThroughCopy(stream, &input->info, &error);
        if (stream) std::fclose(stream);
    } else {
        input->name = input->path;
        block = ReadAnimationFile(input->path, &input->info, &error);
    }
    if (block && !IsValidAnimation(block)) {
        GlobalFree(block);
        block = nullptr;
        error = "not a valid animation";
    }
    if (!block) return InputError(input->name, error);
    if (!input->info.warning.empty()) Warn(input->name + ": " + input->info.warning);
    SourceAnimation = block;
    return 0;
}

// Transparent source pixels composed over the background colour the effects use.
int ComposeSource(const std::string &name) {
    if (!AnimationHasOpacity(SourceAnimation)) return 0;
    HGLOBAL composed = ComposeOntoBackground(SourceAnimation, EffectBackgroundColor());
    if (!composed) return InputError(name, "out of memory");
    GlobalFree(SourceAnimation);
    SourceAnimation = composed;
    return 0;
}

// --delay into every frame of the source; without it, a GIF of PNG frames is told its delays.
int SetSourceDelays(const Invocation &call, const Input &input, AnimationFileKind output) {
    if (output == FileKindPng) return 0;  // WriteOutput says that --delay has no effect there
    if (call.delay >= 0)
        return SetAnimationFrameDelays(SourceAnimation, (uint32_t)call.delay) ? 0 : InputError(input.name, "out of memory");
    AnimationHeader header;
    // Viewers play delay 0 as they please: some as fast as they can, browsers at 10.
    if (output == FileKindGif && ReadAnimationHeader(SourceAnimation, &header) && header.frameCount > 1 &&
        !PngSequenceFiles(input.path).empty())
        Warn(input.name + ": PNG frames hold no delays, so every frame of the GIF gets delay 0; give --delay CS "
                          "(hundredths of a second) to set one");
    return 0;
}

// A finished output file onto standard output.
int CopyToStandardOutput(const std::string &path) {
    VX_BINARY(stdout);
    FILE *file = std::fopen(path.c_str(), "rb");
    errno = 0;
    const bool copied = file && CopyStream(file, stdout) && std::fflush(stdout) == 0;
    const int reason = errno ? errno : EIO;
    if (file) std::fclose(file);
    return copied ? ExitDone : InputError("standard output", std::string("cannot be written: ") + std::strerror(reason));
}

namespace {

// " ... LAST (N files)" after the first of several files; "" for one.
std::string FilesAfter(const std::vector<std::string> &files) {
    return files.size() > 1 ? " ... " + files.back() + " (" + std::to_string(files.size()) + " files)" : "";
}

}  // namespace

// Writes the output; '-' through a temporary file copied to standard output.
int WriteOutput(const Invocation &call, const std::string &path, const OutputAnimation &output, bool singleFile,
                bool *tooManyColours) {
    std::string error;
    const AnimationFileKind kind = OutputKind(path, call.format);
    const bool stream = path == kStandardStream;
    if (stream && kind == FileKindPng && output.frames.size() != 1)
        return InputError("standard output", "a PNG on standard output holds one frame, not " + std::to_string(output.frames.size()));
    TemporaryFile temporary(kind == FileKindGif ? ".gif" : kind == FileKindPng ? ".png" : ".anm");
    const std::string target = stream ? temporary.path : path;
    const bool frameFiles = kind == FileKindPng && !singleFile && !stream;
    if (kind == FileKindPng && call.delay >= 0)
        Warn((stream ? std::string("standard output") : path) + ": --delay has no effect: PNG frames carry no delays or "
             "loop count; write .gif or .anm to keep them");
    else if (frameFiles && output.frames.size() > 1 &&
             (output.loopCount != LoopForever ||
              std::any_of(output.frames.begin(), output.frames.end(), [](const OutputFrame &f) { return f.delay != 0; })))
        Warn(path + ": PNG frames carry no delays or loop count; write .gif or .anm to keep them");
    bool written;
    if (kind == FileKindPng && singleFile)
        written = WritePngFile(target, output.frames[0], &error);
    else
        written = WriteAnimationFile(target, output, &error);
    if (!written && tooManyColours && error == GifTooManyColoursError()) {
        *tooManyColours = true;
        return ExitInputFailed;
    }
    if (!written) return InputError(stream ? "standard output" : path, "cannot be written: " + error);
    if (frameFiles) {
        const std::vector<std::string> names = PngFrameNames(path, output.frames.size());
        // The names differ from the one given: say which files hold the frames.
        if (!call.quiet) Say("wrote " + names.front() + FilesAfter(names));
        // Numbered frames another program wrote stay, and a reader takes them for ours.
        std::vector<std::string> joining = PngSequenceFiles(names.front());
        joining.erase(joining.begin(), joining.begin() + (ptrdiff_t)std::min(joining.size(), names.size()));
        if (!joining.empty())
            Warn(joining.front() + FilesAfter(joining) + ": not written by vortica, so left as " +
                 (joining.size() > 1 ? "they are; they follow" : "it is; it follows") + " the new frames in the sequence");
    }
    return stream ? CopyToStandardOutput(target) : ExitDone;
}

namespace {

// The files an input names (every frame of a sequence), as the system names them.
std::set<std::string> InputFiles(const std::string &path) {
    std::vector<std::string> files = PngSequenceFiles(path);
    if (files.empty()) files.push_back(path);
    std::set<std::string> canonical;
    for (const std::string &file : files) {
        std::error_code code;
        const fs::path name = fs::weakly_canonical(PathOf(file), code);
        canonical.insert(code ? file : NameOf(name));
    }
    return canonical;
}

// The file of the input that writing the output could replace or remove (the output's own
// file, or for PNG frames any numbered file of its pattern); "" for none.
std::string InputTheOutputTouches(const std::string &input, const std::string &output, AnimationFileKind kind) {
    const std::set<std::string> inputs = InputFiles(input);
    std::vector<std::string> touched = {output};
    if (kind == FileKindPng) {
        const std::vector<std::string> numbered = StalePngFrames(output, 0);
        touched.insert(touched.end(), numbered.begin(), numbered.end());
    }
    for (const std::string &file : touched) {
        std::error_code code;
        const fs::path name = fs::weakly_canonical(PathOf(file), code);
        if (inputs.count(code ? file : NameOf(name))) return file;
        // A hard link has a name of its own: one input file is compared as a file too.
        if (inputs.size() == 1 && fs::equivalent(PathOf(*inputs.begin()), PathOf(file), code)) return *inputs.begin();
    }
    return "";
}

}  // namespace

// INPUT OUTPUT of a command (or --sample OUTPUT, or -o OUTPUT); 0 or a usage exit code.
// pngOnly: the command writes one .png file.
int TakeInputAndOutput(Invocation *call, const char *usage, bool inputAllowed, Input *input, std::string *output,
                       bool pngOnly) {
    std::vector<std::string> paths = call->positional;
    if (!call->output.empty()) paths.push_back(call->output);
    if (!inputAllowed) {
        if (paths.size() != 1) return UsageError(usage);
        *output = paths[0];
        return CheckOutput(*output, call->format);
    }
    if (call->sample) paths.insert(paths.begin(), kSampleInput);
    if (paths.size() == 1)
        return UsageError(std::string(usage) + ": one path given. The built-in sample is asked for with --sample or '" +
                          kSampleInput + "' as INPUT");
    if (paths.size() != 2) return UsageError(usage);
    input->path = paths[0];
    *output = paths[1];
    if (*output == kSampleInput) return UsageError("the built-in sample is an input, not an output");
    if (input->path != kSampleInput && input->path != kStandardStream && *output != kStandardStream) {
        const std::string touched = InputTheOutputTouches(input->path, *output, OutputKind(*output, call->format));
        if (!touched.empty()) return UsageError("the output would replace the input " + touched + ": " + *output);
    }
    if (pngOnly && *output == kStandardStream && call->format.empty()) call->format = "png";
    if (pngOnly && OutputKind(*output, call->format) != FileKindPng)
        return UsageError("preview writes a .png file (or '-', a PNG on standard output): " + *output);
    return CheckOutput(*output, call->format);
}

// The source (or the built-in sample) and then the options: an effect document's palette
// choice depends on the source.
int PrepareSourceAndOptions(Invocation *call, Input *input) {
    if (int result = OpenInput(input, *call)) return result;
    return ApplyOptions(call);
}

}  // namespace vortica
