// vortica apply: the build through our recording host, then the recorded task into the output.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#ifdef _WIN32
#include <io.h>
#define VX_ISATTY(fd) _isatty(fd)
#define VX_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define VX_ISATTY(fd) isatty(fd)
#define VX_FILENO(f) fileno(f)
#endif

#include "apps/common/task_output.h"
#include "apps/common/task_recorder.h"
#include "apps/vortica/inputs_outputs.h"
#include "apps/vortica/option_settings.h"
#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "pipeline/run_build.h"
#include "settings/settings.h"

namespace vortica {

namespace {

// A progress bar on stderr, driven by the host's StatusText and Progress.
struct ProgressBar {
    bool enabled = false;
    bool drawn = false;
    std::string stage;
    int shown = -2;

    void Draw(int64_t step, int64_t total) {
        if (!enabled) return;
        const int percent = total > 0 ? (int)((step + 1) * 100 / total) : -1;
        if (percent == shown && drawn) return;
        shown = percent;
        char bar[31];
        const int filled = percent < 0 ? 0 : percent * 30 / 100;
        for (int i = 0; i < 30; ++i) bar[i] = i < filled ? '#' : '.';
        bar[30] = 0;
        if (percent < 0)
            std::fprintf(stderr, "\r%-16s %-30s     ", stage.c_str(), "");
        else
            std::fprintf(stderr, "\r%-16s [%s] %3d%%", stage.c_str(), bar, percent);
        std::fflush(stderr);
        drawn = true;
    }
    void Clear() {
        if (drawn) std::fprintf(stderr, "\r%60s\r", "");
        drawn = false;
    }
    static void OnStatus(void *context, const char *text) {
        auto *bar = static_cast<ProgressBar *>(context);
        if (bar->stage != text) bar->shown = -2;
        bar->stage = text;
        bar->Draw(0, 0);
    }
    static void OnProgress(void *context, int64_t step, int64_t total) {
        static_cast<ProgressBar *>(context)->Draw(step, total);
    }
};

// Messages of the build: one line naming the input. A build its output stopped is reported
// afterwards, naming the output and the system's reason.
struct BuildMessages {
    ProgressBar *bar;
    std::string file;
    const StreamedAnmOutput *streamed;
    static void Show(void *context, int32_t, const char *text) {
        auto *m = static_cast<BuildMessages *>(context);
        m->bar->Clear();
        if (m->streamed && m->streamed->failed) return;
        Say(m->file + ": the build failed: " + text);
    }
};

// The source's own comment stays, after the plug-in's comment block when that is on.
void KeepSourceComment(const AnimationFileInfo &source, OutputAnimation *out) {
    if (!source.hasComment || source.comment.empty()) return;
    out->comment = JoinedComment(out->hasComment ? out->comment : "", source.comment);
    out->hasComment = true;
}

}  // namespace

int Apply(Invocation *call) {
    Input input;
    std::string output;
    if (int result = TakeInputAndOutput(call, "apply wants INPUT OUTPUT", true, &input, &output)) return result;
    // A GIF holds no true-colour frames: the host allows none, as the main window then does.
    const AnimationFileKind kind = OutputKind(output, call->format);
    const bool gif = kind == FileKindGif;
    if (gif && std::any_of(call->options.begin(), call->options.end(), [](const auto &o) {
            return o.first == "--true-colour" || o.first == "--true-color" || (o.first == "--set" && o.second == "Truecolour=1");
        }))
        return UsageError("a .gif output cannot hold true-colour frames; write .png or .anm, or drop --true-colour");
    if (int result = PrepareSourceAndOptions(call, &input)) return result;
    if (int result = ComposeSource(input.name)) return result;
    if (int result = SetSourceDelays(*call, input, kind)) return result;
    const uint8_t flags = HostFlagsForOutput(kind);
    SettleColourOptions(*call, !gif, input.name);

    ProgressBar bar;
    bar.enabled = !call->quiet && VX_ISATTY(VX_FILENO(stderr));
    const TaskSink sink{&bar, ProgressBar::OnStatus, ProgressBar::OnProgress};
    TaskRecorder recorder;
    InitTaskRecorder(&recorder, &sink);
    HostRecord host;
    BindTaskRecorder(&recorder, &host, flags);
    StreamedAnmOutput streamed{};
    BuildMessages messages{&bar, input.name, kind == FileKindAnm ? &streamed : nullptr};
    const BuildUi ui{&messages, BuildMessages::Show, nullptr};

    // An .anm output is written frame by frame as the build hands the frames over, so that
    // they are never all held twice; other kinds need every frame before the first byte.
    const bool stdoutStream = output == kStandardStream;
    std::unique_ptr<TemporaryFile> temporary;
    if (kind == FileKindAnm && stdoutStream) temporary.reset(new TemporaryFile(".anm"));
    std::string error;
    if (kind == FileKindAnm &&
        !StartStreamedAnm(&streamed, &recorder, temporary ? temporary->path : output, AnimationLoopCount(SourceAnimation), &error))
        return InputError(stdoutStream ? "standard output" : output, error);
    if (input.info.hasComment) streamed.sourceComment = input.info.comment;

    const EffectEntry *effect = EffectAt((int32_t)MainEffect);
    int32_t values[MaxEffectParams] = {};
    if (effect) EffectParamValues(effect, values);
    BuildOptions options;
    BuildOptionsFromSettings(&options, effect, values);
    options.ditherRounding = (uint32_t)call->ditherRounding;
    const int32_t built = RunBuild(nullptr, &host, call->test ? BuildModeTest : BuildModeBuild, &options, &ui);
    bar.Clear();

    int result = ExitInputFailed;
    OutputAnimation out;
    if (kind == FileKindAnm) {
        if (FinishStreamedAnm(&streamed, &recorder, &error))
            result = temporary ? CopyToStandardOutput(temporary->path) : ExitDone;
        else if (built || streamed.failed)
            result = InputError(stdoutStream ? "standard output" : output, error);
    } else if (built && RecordedTaskOutput(&recorder, kind, AnimationLoopCount(SourceAnimation), &out)) {
        KeepSourceComment(input.info, &out);
        result = WriteOutput(*call, output, out);
    } else if (built) {
        result = InputError(input.name, "the build did not complete");
    }
    ResetTaskRecorder(&recorder);
    return result;
}

}  // namespace vortica
