/* effect.h - the contract of an effect and its parameters, declared once per effect.
 *
 * Each effect file (effects/<effect>.cpp) defines one EffectEntry: the name shown in the
 * effect list, the style number (pane template 7400 + style, setting keys "StyleNNN..."),
 * the pane's control-id range, its parameters, and how they reach the kernel. Everything
 * else -- the settings table, documents, the Windows panes, the command-line host -- is
 * driven from these declarations. Effect files declare their parameters through
 * effects/param_declarations.h, which makes the ids, texts and variables from one line each.
 *
 * Parameter values reach an effect as an array of int32, one per declared parameter, in
 * declaration order: a scroll bar's position (clamped to its range), a check box as 1 when
 * checked else 0, a list's selection index (-1 for none). The Windows adaptor reads them from
 * the controls; hosts without windows from the bound setting variables (EffectParamValues).
 *
 * apply(source, values) runs the kernel on one 24-bit PackedDib and returns a new image that
 * the caller owns, or null (the caller then keeps the unfiltered image). A null apply leaves
 * frames unfiltered. build, when not null, replaces the standard build loop of the framework
 * (effects/effect_framework.h) for effects whose build is more than a loop over the kernel.
 */
#ifndef VORTICA_EFFECT_H
#define VORTICA_EFFECT_H

#include <stdint.h>

#include "host/frame_list.h"
#include "host/host_interface.h"
#include "platform/platform.h"
#include "platform/result.h"

enum EffectParamKind { ParamScrollBar, ParamCheckBox, ParamList };

typedef struct EffectParam {
    const char *name;          /* setting key after "StyleNNN", such as "Radius" */
    EffectParamKind kind;
    uint32_t controlId;        /* scroll bars: value display id + 1, label id + 2 */
    uint32_t *variable;        /* the bound setting; its initial value is the setting default */
    const char *templateText;  /* scroll bar "min,max,default"; list entries split at ';' */
    const char *label;         /* scroll bar and list label, check box caption */
    int32_t displayOffset;     /* added to the position in the value display (Swirl: -1440) */
    uint32_t settingDefault;   /* the variable's initial value; a scroll bar's template default
                                  is the same but where the declaration says otherwise */
} EffectParam;

typedef struct BuildRequest {
    void *mainWindow;          /* the main window, or null for hosts without windows */
    FrameList *frames;         /* empty on entry; the build fills and filters it */
    const HostRecord *host;    /* Progress goes through its HostCallback */
} BuildRequest;

typedef struct PreviewRequest {
    void *mainWindow;
    HGLOBAL image;             /* null on entry; the preview operation fills it */
    int32_t width, height;     /* of the preview area; no effect uses them */
} PreviewRequest;

typedef HGLOBAL (*EffectApplyFn)(HGLOBAL source, const int32_t *values);
typedef Result (*EffectBuildFn)(const struct EffectEntry *entry, BuildRequest *request, const int32_t *values);

enum { MaxEffectParams = 16 };

typedef struct EffectEntry {
    const char *name;          /* as shown in the effect list */
    uint32_t styleNumber;
    uint32_t firstControl;     /* paneControls: firstControl..lastControl, 0..0 for none */
    uint32_t lastControl;
    const EffectParam *params;
    int32_t paramCount;
    EffectApplyFn apply;       /* the kernel with its parameters, or null */
    EffectBuildFn build;       /* null: the framework's standard build */
    const char *const *paneRows; /* the pane's rows from the top by parameter name, null-terminated,
                                    where they differ from control-id order; null: control-id order */
} EffectEntry;

/* The entries, one per effect file; the table (effects/effect_table.h) lists them in order. */
extern const EffectEntry BumpEffect, EmbossEffect, ExplodeEffect, GaussianBlurEffect, GlassBlockEffect,
    HsbChannelsEffect, ImplodeEffect, LensFlareEffect, MotionBlurEffect, NeonEffect, NormalizeEffect,
    ObscureEffect, OilPaintingEffect, RadialBlurEffect, RasterEffect, RippleEffect, SolarizeEffect,
    SwirlEffect, WaterDropsEffect, ZoomBlurEffect;

#endif /* VORTICA_EFFECT_H */
