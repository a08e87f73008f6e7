/* effect_framework.h - the preview and build procedures shared by all effects.
 *
 * Hosts read an entry's parameter values (effect.h) and call these; they know nothing of a
 * particular effect. An entry's build hook, when it has one, runs in place of the standard
 * build; effects with such a hook use the helpers below for their own loops.
 *
 *   EffectParamValues   the values of the entry's parameters from their bound setting
 *                       variables, scroll bars clamped to their template range (hosts
 *                       without windows). Returns the count written (at most MaxEffectParams).
 *   EffectPreview       loads the first frame of SourceAnimation into request->image and
 *                       applies the kernel; a failing kernel leaves the unfiltered frame.
 *                       Returns 1.
 *   EffectBuild         the entry's build hook, or the standard build: LoadFrameList into
 *                       request->frames, then every frame through the kernel, reporting
 *                       Progress (i, count) after each. Returns the build's Result: the
 *                       standard build's is Ok (frames the kernel cannot filter stay as
 *                       they were; a partly loaded list is still built), a hook's its own.
 *                       With more than one worker (platform/workers.h) the frames go
 *                       through the kernel side by side; progress still comes from the
 *                       calling thread in frame order, and the frames are the same.
 *   EffectStandardBuildInOrder  the standard build one frame after another on the calling
 *                       thread whatever the worker count, for kernels that draw on state
 *                       outside the frame (a generator seeded per frame).
 *   ReportProgress      Progress (code 13) through the request's HostCallback.
 *   ParseScrollTemplate "min,max,default" into its three numbers; 0 when it does not parse.
 *   ScrollTemplateRange a scroll bar's range from its template, 0..100 when it does not parse.
 *   CountListItems      the items a list's template text makes: split at ';' (a run of them
 *                       counts as one, empty pieces add nothing), pieces of at most
 *                       ListItemMaximum characters.
 *   EffectParamValue    the value a control bound to a variable holding that value gives:
 *                       a scroll bar's position clamped to its range, a check box 1 when the
 *                       variable is 1 else 0, a list's index when it names an item else -1.
 *   EffectBackgroundColor  the colour effects use outside the image: LocalBackgroundColor
 *                       when LocalBackgroundUse is set, else the source animation's
 *                       background when its header flag 16 is set, else 0x7F7F7F.
 */
#ifndef VORTICA_EFFECT_FRAMEWORK_H
#define VORTICA_EFFECT_FRAMEWORK_H

#include "effects/effect.h"

int32_t EffectParamValues(const EffectEntry *entry, int32_t *values);
int32_t EffectPreview(const EffectEntry *entry, PreviewRequest *request, const int32_t *values);
Result EffectBuild(const EffectEntry *entry, BuildRequest *request, const int32_t *values);
Result EffectStandardBuild(const EffectEntry *entry, BuildRequest *request, const int32_t *values);
Result EffectStandardBuildInOrder(const EffectEntry *entry, BuildRequest *request, const int32_t *values);
void ReportProgress(const BuildRequest *request, int64_t step, int64_t total);
int32_t ParseScrollTemplate(const char *text, int32_t *minimum, int32_t *maximum, int32_t *defaultValue);
COLORREF EffectBackgroundColor(void);

enum { ListItemMaximum = 260 };
void ScrollTemplateRange(const EffectParam *param, int32_t *minimum, int32_t *maximum);
int32_t CountListItems(const char *text);
int32_t EffectParamValue(const EffectParam *param, uint32_t variable);

#endif /* VORTICA_EFFECT_FRAMEWORK_H */
