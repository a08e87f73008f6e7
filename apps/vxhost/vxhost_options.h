/* vxhost_options.h - the command line of vxhost, the Windows host program of the plug-in.
 *
 * ParseVxhostOptions reads argv[1..argc-1] into *options and returns 1, or returns 0 with a
 * one-line reason in *error. "--help" sets `help` and stops reading. Numbers are decimal
 * (HostFlags and the interface version also 0x...); control ids are 1 to 65535.
 * kVxhostUsage is what `vxhost --help` prints. VxhostOpensWindow says whether the options ask
 * for vxhost's own window (no --press or --exit-after, or --window) rather than the plug-in's
 * window at once.
 */
#ifndef VORTICA_VXHOST_OPTIONS_H
#define VORTICA_VXHOST_OPTIONS_H

#include <stdint.h>

#include <string>
#include <vector>

typedef struct VxhostOptions {
    bool help = false;
    std::string input;                /* handed to the plug-in's first Select; "" for a dialog */
    std::string output;               /* where every built task is written */
    uint32_t buttonLook = 0;
    int32_t hostFlags = -1;           /* -1: supercompression, and true colour unless .gif */
    uint32_t interfaceVersion = 16;
    int32_t fileDialogWidth = 0, fileDialogHeight = 0;
    std::vector<uint32_t> presses;    /* main-window buttons pressed once it is up */
    uint32_t exitAfterSeconds = 0;    /* 0: never give up */
    bool quiet = false;
    bool window = false;              /* vxhost's own window even with --press or --exit-after */
    bool runAtStart = false;          /* the window runs the plug-in once it is up */
} VxhostOptions;

extern const char kVxhostUsage[];
extern const char kVxhostDefaultOutput[];

int32_t ParseVxhostOptions(int argc, const char *const *argv, VxhostOptions *options, std::string *error);
bool VxhostOpensWindow(const VxhostOptions &options);

#endif /* VORTICA_VXHOST_OPTIONS_H */
