// What a command reads and where it writes.
#include "apps/vortica/inputs_outputs.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#define VX_BINARY(f) _setmode(_fileno(f), _O_BINARY)
#define VX_CREATE_PRIVATE(path) _open(path, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE)
#define VX_CLOSE(fd) _close(fd)
#else
#include <unistd.h>
#define VX_CREATE_PRIVATE(path) open(path, O_WRONLY | O_CREAT | O_EXCL, 0600)
#define VX_CLOSE(fd) close(fd)
#define VX_BINARY(f) ((void)0)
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
        path = (folder / name).string();
        const int handle = VX_CREATE_PRIVATE(path.c_str());
        if (handle >= 0) {
            VX_CLOSE(handle);
            return;
        }
    }
}

TemporaryFile::~TemporaryFile() {
    std::error_code ignored;
    fs::remove(path, ignored);
}

namespace {

bool CopyStream(FILE *from, FILE *to) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
        if (std::fwrite(buffer, 1, n, to) != n) return false;
    return !std::ferror(from);
}

// Standard input into a temporary file; false when it cannot be read.
bool SaveStandardInput(const std::string &path) {
    VX_BINARY(stdin);
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool copied = CopyStream(stdin, file);
    return (std::fclose(file) == 0) && copied;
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
    return problem.empty() ? 0 : UsageError(problem);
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
        TemporaryFile copy("");
        if (!SaveStandardInput(copy.path))
            error = "cannot be read";
        else
            block = ReadAnimationFile(copy.path, &input->info, &error);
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

// A finished output file onto standard output.
int CopyToStandardOutput(const std::string &path) {
    VX_BINARY(stdout);
    FILE *file = std::fopen(path.c_str(), "rb");
    const bool copied = file && CopyStream(file, stdout) && std::fflush(stdout) == 0;
    if (file) std::fclose(file);
    return copied ? ExitDone : InputError("standard output", "cannot be written");
}

// Writes the output; '-' through a temporary file copied to standard output.
int WriteOutput(const std::string &path, const std::string &format, const OutputAnimation &output, bool singleFile) {
    std::string error;
    const AnimationFileKind kind = OutputKind(path, format);
    const bool stream = path == kStandardStream;
    if (stream && kind == FileKindPng && output.frames.size() != 1)
        return InputError("standard output", "a PNG on standard output holds one frame, not " + std::to_string(output.frames.size()));
    TemporaryFile temporary(kind == FileKindGif ? ".gif" : kind == FileKindPng ? ".png" : ".anm");
    const std::string target = stream ? temporary.path : path;
    bool written;
    if (kind == FileKindPng && (singleFile || stream))
        written = WritePngFile(target, output.frames[0], &error);
    else
        written = WriteAnimationFile(target, output, &error);
    if (!written) return InputError(stream ? "standard output" : path, "cannot be written: " + error);
    return stream ? CopyToStandardOutput(target) : ExitDone;
}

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
        std::error_code ignored;
        if (fs::equivalent(input->path, *output, ignored))
            return UsageError("the output would replace the input: " + *output);
    }
    if (pngOnly && OutputKind(*output, call->format) != FileKindPng)
        return UsageError("preview writes a .png file (or '-' with --format png): " + *output);
    return CheckOutput(*output, call->format);
}

// The source (or the built-in sample) and then the options: an effect document's palette
// choice depends on the source.
int PrepareSourceAndOptions(Invocation *call, Input *input) {
    if (int result = OpenInput(input, *call)) return result;
    return ApplyOptions(call);
}

}  // namespace vortica
