// The host's services: the callback codes the task recorder shared with vortica does not
// serve (an animation for Select..., help, a colour, the file dialog's size), the build's end,
// and loading the plug-in beside vxhost.exe.
#include "apps/vxhost/vxhost_win32.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "apps/common/task_output.h"
#include "formats/image_files.h"
#include "host/host_requests.h"
#include "host/task_records.h"

namespace vxhost {

const char kPluginFile[] = "VTXPLug1.dll";
enum { PluginParamsBufferSize = 1024, PluginNameOffset = 8, PluginNoticeOffset = 269 };

Host host;

std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

std::string FullPath(const std::string &path) {
    char full[MAX_PATH + 1] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length == 0 || length >= MAX_PATH ? path : std::string(full, length);
}

void Say(const char *format, const std::string &text) {
    std::fprintf(stderr, format, text.c_str());
    std::fflush(stderr);
}

std::string FileNameOf(const std::string &path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- the callback codes the recorder does not serve ------------------------------------

namespace {

// The animation in a file, or null (the reason on the console: a null result is silent in
// the plug-in).
HGLOBAL ReadForPlugin(const std::string &path, HWND owner, bool askedUser) {
    AnimationFileInfo info;
    std::string error;
    HGLOBAL block = ReadAnimationFile(path, &info, &error);
    if (!block) {
        const std::string text = "vxhost: cannot read " + path + ": " + error;
        Say("%s\n", text);
        if (askedUser) MessageBoxA(owner, text.c_str(), "vxhost", MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (!info.warning.empty()) Say("%s\n", "vxhost: " + path + ": " + info.warning);
    host.sourceLoopCount = info.loopCount;
    return block;
}

intptr_t ServeOpenAnimation(OpenRequest *request) {
    if (!request || request->recordSize != OpenRequestSize || request->tag != RecordTag) return 0;
    HWND owner = static_cast<HWND>(request->mainWindow);
    request->path[OpenRequestPathSize - 1] = 0;
    std::string path = request->path;
    bool askedUser = false;
    if (host.handOutPending) {
        host.handOutPending = false;
        if (host.handOutAnimation) {
            if (host.handOutPath.size() >= OpenRequestPathSize) return 0;
            HGLOBAL copy = DuplicateBlock(host.handOutAnimation);
            if (!copy) return 0;
            host.sourceLoopCount = host.handOutLoopCount;
            std::memset(request->path, 0, OpenRequestPathSize);
            std::memcpy(request->path, host.handOutPath.data(), host.handOutPath.size());
            return (intptr_t)copy;
        }
        path = host.handOutPath;
    } else if (path.empty()) {
        char chosen[MAX_PATH + 1] = {};
        OPENFILENAMEA dialog = {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = "Animations (*.gif, *.png, *.anm)\0*.gif;*.png;*.anm\0All files\0*.*\0";
        dialog.lpstrFile = chosen;
        dialog.nMaxFile = MAX_PATH;
        dialog.lpstrTitle = "Open an animation";
        dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
        if (!GetOpenFileNameA(&dialog)) return 0;
        path = chosen;
        askedUser = true;
    }
    if (path.size() >= OpenRequestPathSize) {
        Say("vxhost: the path is too long for the plug-in: %s\n", path);
        return 0;
    }
    HGLOBAL block = ReadForPlugin(path, owner, askedUser);
    if (!block) return 0;
    std::memset(request->path, 0, OpenRequestPathSize);
    std::memcpy(request->path, path.data(), path.size());
    if (!host.options.quiet) Say("vxhost: opened %s\n", path);
    return (intptr_t)block;
}

// The help document beside the DLL, shown by the shell; "NAME#ANCHOR" opens at the anchor.
intptr_t ServeShowHelp(const char *name) {
    if (!name) return 0;
    const std::string request = name;
    const size_t hash = request.find('#');
    const std::string file = host.pluginFolder + request.substr(0, hash);
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Say("vxhost: no help document at %s\n", file);
        return 0;
    }
    auto open = [](const std::string &target) {
        return (intptr_t)ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL) > 32;
    };
    if (hash != std::string::npos) {
        // A path cannot carry an anchor; a file URL can, where the shell opens such URLs.
        std::string url = "file:///" + file;
        for (char &c : url) c = c == '\\' ? '/' : c;
        if (open(url + request.substr(hash))) return 1;
    }
    if (open(file)) return 1;
    Say("vxhost: the shell could not open %s\n", file);
    return 0;
}

intptr_t ServePickColour(ColourRequest *request) {
    if (!request || request->recordSize != ColourRequestSize || request->tag != RecordTag) return 0;
    static COLORREF customColours[16];
    if (request->palette)  // sixteen of the offered colours, evenly spread
        for (int i = 0; i < 16; ++i) {
            const RgbTriple &c = request->palette[i * 17];
            customColours[i] = RGB(c.red, c.green, c.blue);
        }
    CHOOSECOLORA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = static_cast<HWND>(request->mainWindow);
    dialog.rgbResult = request->colour;
    dialog.lpCustColors = customColours;
    dialog.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    if (!ChooseColorA(&dialog)) return 0;
    request->colour = dialog.rgbResult;
    return 1;
}

// Every task goes to the output as it ends (in vxhost's window it becomes the result shown);
// the recorder then waits for the next one.
void FinishTask() {
    const int32_t frames = (int32_t)host.recorder.frames.size();
    std::string error;
    if (host.window) {
        // Kept for the window to play and save; an abandoned build leaves the last result.
        if (TaskRecorderComplete(&host.recorder)) {
            ResetTaskRecorder(&host.result);
            std::swap(host.result, host.recorder);
            ++host.resultsThisRun;
            ShowNewResult();  // behind the plug-in's window already, after a Test
        }
        ResetTaskRecorder(&host.recorder);
        return;
    }
    if (!TaskRecorderComplete(&host.recorder)) {
        Say("vxhost: the build was abandoned; %s not written\n", host.options.output);
    } else if (WriteRecordedTask(&host.recorder, host.options.output, host.sourceLoopCount, &error)) {
        ++host.writtenTasks;
        if (!host.options.quiet)
            std::fprintf(stderr, "vxhost: wrote %s (%d frames)\n", host.options.output.c_str(), frames);
    } else {
        host.writeFailed = true;
        Say("vxhost: %s\n", host.options.output + " " + error);
    }
    ResetTaskRecorder(&host.recorder);
}

}  // namespace

intptr_t ServePlugin(TaskRecord *task, uint32_t code, int64_t a, void *b) {
    switch (code) {
    case OpenAnimation: return ServeOpenAnimation(static_cast<OpenRequest *>(b));
    case ShowHelp: return ServeShowHelp(static_cast<const char *>(b));
    case PickColour: return ServePickColour(static_cast<ColourRequest *>(b));
    case FileDialogSize:
        if (!b) return 0;
        static_cast<int32_t *>(b)[0] = host.options.fileDialogWidth;
        static_cast<int32_t *>(b)[1] = host.options.fileDialogHeight;
        return 1;
    default: break;
    }
    const intptr_t result = TaskRecorderCallback(task, code, a, b);
    if (code == EndTask && result) FinishTask();
    return result;
}

void ShowStatus(void *, const char *text) {
    if (!host.options.quiet) Say("vxhost: %s\n", text);
    if (host.window) ShowWindowStatus(text);
}

// One line per stage, when its last step (they count from 0) arrives.
void ShowProgress(void *, int64_t step, int64_t total) {
    if (!host.options.quiet && total > 0 && step + 1 == total)
        std::fprintf(stderr, "vxhost: %lld of %lld done\n", (long long)total, (long long)total);
    if (host.window) ShowWindowProgress(step, total);
}

namespace {

// Through void *: the entry points' real types are not FARPROC's.
void *EntryPoint(HMODULE module, const char *name) { return reinterpret_cast<void *>(GetProcAddress(module, name)); }

}  // namespace

// The plug-in beside vxhost.exe; false with the reason in *error.
bool LoadPlugin(Plugin *plugin, std::string *error) {
    const std::string pluginPath = host.pluginFolder + kPluginFile;
    if (GetFileAttributesA(pluginPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        *error = std::string(kPluginFile) + " was not found beside vxhost.exe";
        return false;
    }
    plugin->module = LoadLibraryA(pluginPath.c_str());
    if (!plugin->module) {
        const DWORD why = GetLastError();
        *error = why == ERROR_DLL_INIT_FAILED ? pluginPath + " refused to load into this host"
                                              : "cannot load " + pluginPath + " (error " + std::to_string(why) + ")";
        return false;
    }
    plugin->getParams = reinterpret_cast<GetPluginParamsFn>(EntryPoint(plugin->module, "PLUGIN16GetPluginParams"));
    plugin->doBuild = reinterpret_cast<DoBuildFn>(EntryPoint(plugin->module, "PLUGIN16DoBuild"));
    if (!plugin->getParams || !plugin->doBuild) {
        *error = pluginPath + " lacks the plug-in entry points";
        FreeLibrary(plugin->module);
        plugin->module = nullptr;
        return false;
    }
    static char params[PluginParamsBufferSize];
    *reinterpret_cast<uint32_t *>(params) = sizeof params;
    if (plugin->getParams(params)) {
        params[sizeof params - 1] = 0;
        params[PluginNoticeOffset - 1] = 0;
        plugin->name = std::string(params + PluginNameOffset) + " - " + (params + PluginNoticeOffset);
    }
    return true;
}

}  // namespace vxhost
