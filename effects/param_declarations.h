/* param_declarations.h - an effect file's parameters, each declared once.
 *
 * An effect file lists its parameters in one block, in settings-file order (which is also the
 * order of the values its kernel receives), each as its setting variable and its declaration:
 *
 *   #define EMBOSS_PARAMS(PARAM)                                                           \
 *       PARAM(Style000Depth, ScrollBar(1, "Depth", "Depth:", 15, 50, 15).ControlDefault(25)) \
 *       PARAM(Style000Radius, ScrollBar(0, "Radius", "Radius:", 4, 45, 5))
 *   DECLARE_EFFECT_PARAMS(kEmbossParams, 100, EMBOSS_PARAMS);
 *   const EffectEntry EmbossEffect = DeclaredEffect("Emboss", 0, kEmbossParams, ApplyEmboss);
 *
 * DECLARE_EFFECT_PARAMS defines each variable (a module-wide setting, holding its default)
 * and the named list: the EffectParams of effects/effect.h with their control ids and
 * template texts. All of it is constant data, made by the compiler.
 *
 *   ScrollBar(slot, name, label, minimum, maximum, default)   the template text is
 *                              "minimum,maximum,default"
 *   CheckBox(slot, name, caption, default)                    default 0 or 1
 *   List(slot, name, label, items, default)                   items split at ';'; default
 *                              the index selected
 *   .ControlDefault(position)  the position a scroll bar's template text gives, where it is
 *                              not the setting's default (install sets the bar to the setting)
 *   .DisplayOffset(offset)     added to the position in the value display
 *
 * Control ids: a pane's ids run from its first control through its parameters in slot order
 * (slots 0 to count - 1, each once), three to a scroll bar (bar, value display, label), two
 * to a list (list, label), one to a check box. DeclaredEffect's lastControl is the last.
 */
#ifndef VORTICA_PARAM_DECLARATIONS_H
#define VORTICA_PARAM_DECLARATIONS_H

#include <stddef.h>
#include <stdint.h>

#include "effects/effect.h"

struct ParamDeclaration {
    uint32_t slot;
    const char *name;
    EffectParamKind kind;
    const char *label;
    const char *items;  /* a list's entries */
    int32_t minimum, maximum;
    uint32_t settingDefault;
    int32_t controlDefault;
    int32_t displayOffset;
    uint32_t *variable;

    constexpr ParamDeclaration ControlDefault(int32_t position) const {
        ParamDeclaration changed = *this;
        changed.controlDefault = position;
        return changed;
    }
    constexpr ParamDeclaration DisplayOffset(int32_t offset) const {
        ParamDeclaration changed = *this;
        changed.displayOffset = offset;
        return changed;
    }
    constexpr ParamDeclaration BoundTo(uint32_t *bound) const {
        ParamDeclaration changed = *this;
        changed.variable = bound;
        return changed;
    }
};

constexpr ParamDeclaration ScrollBar(uint32_t slot, const char *name, const char *label, int32_t minimum,
                                     int32_t maximum, int32_t settingDefault) {
    return {slot, name, ParamScrollBar, label, nullptr, minimum, maximum, (uint32_t)settingDefault, settingDefault, 0,
            nullptr};
}

constexpr ParamDeclaration CheckBox(uint32_t slot, const char *name, const char *caption, uint32_t settingDefault) {
    return {slot, name, ParamCheckBox, caption, nullptr, 0, 1, settingDefault, 0, 0, nullptr};
}

constexpr ParamDeclaration List(uint32_t slot, const char *name, const char *label, const char *items,
                                uint32_t settingDefault) {
    return {slot, name, ParamList, label, items, 0, 0, settingDefault, 0, 0, nullptr};
}

constexpr uint32_t ControlSpan(EffectParamKind kind) {
    return kind == ParamScrollBar ? 3 : kind == ParamList ? 2 : 1;
}

/* Room for "minimum,maximum,default": three signed 32-bit decimals, two commas, the zero. */
enum { ScrollTemplateSize = 3 * 11 + 2 + 1 };

template <size_t Count>
struct ScrollTemplateTexts {
    char text[Count][ScrollTemplateSize];
};

constexpr void AppendDecimal(char *text, size_t *length, int32_t value) {
    int64_t rest = value;
    if (rest < 0) {
        text[(*length)++] = '-';
        rest = -rest;
    }
    char digits[10] = {};
    size_t count = 0;
    do {
        digits[count++] = (char)('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count > 0) text[(*length)++] = digits[--count];
}

template <size_t Count>
constexpr ScrollTemplateTexts<Count> ScrollTemplates(const ParamDeclaration (&declarations)[Count]) {
    ScrollTemplateTexts<Count> texts{};
    for (size_t i = 0; i < Count; i++) {
        if (declarations[i].kind != ParamScrollBar) continue;
        size_t length = 0;
        AppendDecimal(texts.text[i], &length, declarations[i].minimum);
        texts.text[i][length++] = ',';
        AppendDecimal(texts.text[i], &length, declarations[i].maximum);
        texts.text[i][length++] = ',';
        AppendDecimal(texts.text[i], &length, declarations[i].controlDefault);
    }
    return texts;
}

/* Slots 0..Count-1, each once: else two parameters would share ids. */
template <size_t Count>
constexpr bool SlotsAreDistinct(const ParamDeclaration (&declarations)[Count]) {
    for (size_t i = 0; i < Count; i++) {
        if (declarations[i].slot >= Count) return false;
        for (size_t j = 0; j < i; j++)
            if (declarations[j].slot == declarations[i].slot) return false;
    }
    return true;
}

template <size_t Count>
struct DeclaredParamList {
    EffectParam params[Count];
    uint32_t firstControl, lastControl;
};

template <size_t Count>
constexpr DeclaredParamList<Count> DeclaredParams(uint32_t firstControl, const ParamDeclaration (&declarations)[Count],
                                                  const ScrollTemplateTexts<Count> &texts) {
    DeclaredParamList<Count> list{};
    list.firstControl = firstControl;
    list.lastControl = firstControl - 1;
    for (size_t i = 0; i < Count; i++) {
        const ParamDeclaration &declared = declarations[i];
        uint32_t id = firstControl;
        for (const ParamDeclaration &other : declarations)
            if (other.slot < declared.slot) id += ControlSpan(other.kind);
        list.lastControl += ControlSpan(declared.kind);
        const char *templateText = declared.kind == ParamScrollBar ? texts.text[i] : declared.items;
        list.params[i] = {declared.name,  declared.kind,          id,
                          declared.variable, templateText,        declared.label,
                          declared.displayOffset, declared.settingDefault};
    }
    return list;
}

template <size_t Count>
constexpr EffectEntry DeclaredEffect(const char *name, uint32_t styleNumber, const DeclaredParamList<Count> &list,
                                     EffectApplyFn apply, EffectBuildFn build = nullptr,
                                     const char *const *paneRows = nullptr) {
    return {name, styleNumber, list.firstControl, list.lastControl, list.params, (int32_t)Count, apply, build, paneRows};
}

#define VORTICA_PARAM_VARIABLE(variable, declaration) uint32_t variable = (declaration).settingDefault;
#define VORTICA_PARAM_BOUND(variable, declaration) (declaration).BoundTo(&variable),

#define DECLARE_EFFECT_PARAMS(params, firstControl, LIST)                                               \
    LIST(VORTICA_PARAM_VARIABLE)                                                                        \
    static constexpr ParamDeclaration params##Declarations[] = {LIST(VORTICA_PARAM_BOUND)};             \
    static_assert(SlotsAreDistinct(params##Declarations), #params ": slots run 0 to count - 1, each once"); \
    static constexpr auto params##Templates = ScrollTemplates(params##Declarations);                     \
    static constexpr auto params = DeclaredParams(firstControl, params##Declarations, params##Templates)

#endif /* VORTICA_PARAM_DECLARATIONS_H */
