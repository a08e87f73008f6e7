// Writes the command line's manual page and its bash completion from what the program itself
// prints (its help texts) and from the engine's tables (effect names, setting keys), so that
// neither can disagree with the program.
//   make_cli_documents --man vortica.1          the manual page (roff, man(7) macros)
//   make_cli_documents --completion vortica     the bash completion script
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "apps/common/palette_names.h"
#include "apps/vortica/help_texts.h"
#include "apps/vortica/invocation.h"
#include "effects/effect_table.h"
#include "settings/settings_file.h"
#include "vortica_version.h"

namespace {

// Cuts the text at each '\n'. A newline at the very end gives no extra empty line, but blank lines
// inside are kept: "a\n\nb\n" becomes "a", "", "b". Preformatted needs those empty strings for its
// vertical space.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// One line of literal text for roff: backslashes escaped, control characters at the start
// neutralised.
std::string RoffLine(const std::string &line) {
    std::string out;
    // The \& goes in before the loop, so its own backslash is not escaped again. Without it roff
    // would take a text line such as ".gif" for a request and not print it.
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out = "\\&";
    for (char c : line) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    return out;
}

// The text as it is laid out on the terminal, in a no-fill block.
std::string Preformatted(const std::string &text) {
    std::string out = ".nf\n";
    // A blank line becomes a .sp request; the other lines keep their breaks because .nf has
    // switched filling off until the closing .fi.
    for (const std::string &line : Lines(text)) out += line.empty() ? std::string(".sp\n") : RoffLine(line) + "\n";
    return out + ".fi\n";
}

std::string ManPage() {
    std::string page;
    page += ".\\\" The manual page of vortica, written at build time from its help texts.\n";
    page += ".TH VORTICA 1 \"\" \"vortica " VORTICA_VERSION "\" \"User Commands\"\n";
    page += ".SH NAME\nvortica \\- filter animations with the Vortica #1 effects and build one shared palette\n";
    page += ".SH SYNOPSIS\n";
    for (int i = 0; VorticaCommands[i]; ++i) {
        const std::string command = VorticaCommands[i];
        for (const std::string &line : Lines(CommandHelpText(command))) {
            const size_t at = line.find("vortica ");
            // Two kinds of line pass: one with "usage:", and a further form indented by seven
            // spaces, the width of "usage: ". All other help lines are skipped.
            if (line.find("usage:") == std::string::npos && line.rfind("       vortica", 0) != 0) continue;
            // For "usage: vortica apply IN OUT", at is 7 and the next space is at 14: "vortica" is
            // set in bold, "apply IN OUT" follows in roman, and .br keeps the next form on its own
            // line.
            page += ".B " + RoffLine(line.substr(at, line.find(' ', at) - at)) + "\n";
            page += RoffLine(line.substr(line.find(' ', at) + 1)) + "\n.br\n";
        }
        if (command == "version") page += ".B vortica\n\\-\\-version\n.br\n";
    }
    page += ".SH DESCRIPTION\n";
    std::string main = MainHelpText;
    // Should the text have no newline, find gives npos, npos + 1 wraps to 0, and the whole text
    // stays.
    main = main.substr(main.find('\n') + 1);  // the usage line stands in the synopsis
    page += Preformatted(main);
    page += ".SH COMMANDS\n";
    for (int i = 0; VorticaCommands[i]; ++i) {
        page += ".SS vortica " + std::string(VorticaCommands[i]) + "\n";
        page += Preformatted(CommandHelpText(VorticaCommands[i]));
    }
    page += ".SH EFFECTS\n";
    page += "The effects, by the names that \\fB\\-\\-effect\\fR takes ('vortica effects' lists their parameters):\n.PP\n";
    // These lines stand outside a no-fill block, so roff runs the names together into one
    // paragraph, with commas between them and a full stop after the last.
    for (int32_t i = 0; i < EffectCount; ++i) page += RoffLine(EffectAt(i)->name) + (i + 1 < EffectCount ? ",\n" : ".\n");
    page += ".SH EXIT STATUS\n.TP\n0\ndone\n.TP\n1\nthe input could not be processed (one line names the file)\n"
            ".TP\n2\nwrong usage (with a pointer to the command's \\fB\\-\\-help\\fR)\n";
    page += ".SH AUTHOR\nOrvelle.\n";
    return page;
}

// The options a command takes, as the parser knows them.
std::vector<std::string> OptionsOf(const std::string &command) {
    std::vector<std::string> options;
    // Each entry up to the null pointer is put to the parser's own test, so the completion offers
    // an option for just the commands that accept it.
    for (int i = 0; vortica::VorticaOptions[i]; ++i)
        if (vortica::CommandTakesOption(command, vortica::VorticaOptions[i])) options.push_back(vortica::VorticaOptions[i]);
    return options;
}

// A bash word list: one quoted word per line inside $'...'.
std::string Quoted(const std::vector<std::string> &words) {
    // Inside $'...' bash itself turns the two characters \n into a newline, so the script keeps
    // each list on one line. The words a and b's give $'a\nb\'s'; an empty list gives $''.
    std::string out = "$'";
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) out += "\\n";
        for (char c : words[i]) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
        }
    }
    return out + "'";
}

std::string Completion() {
    std::vector<std::string> commands, effects, keys, palettes;
    for (int i = 0; VorticaCommands[i]; ++i) commands.push_back(VorticaCommands[i]);
    for (int32_t i = 0; i < EffectCount; ++i) effects.push_back(EffectAt(i)->name);
    int32_t count = 0;
    const SettingEntry *table = SettingsTable(&count);
    // Keys that are only ever written are left out, since --set could not use them. The "=" is
    // part of the candidate so that the user can go straight on to the value.
    for (int32_t i = 0; i < count; ++i)
        if (table[i].kind != SettingWrittenOnly) keys.push_back(std::string(table[i].key) + "=");
    for (int32_t i = 0; i < PaletteListMaximum; ++i) palettes.push_back(PaletteListNames[i]);

    std::string script;
    script += "# bash completion for vortica " VORTICA_VERSION ", written at build time from its help texts\n";
    script += "# and the effect declarations.\n";
    script += "_vortica_offer() {\n"
              "    # $1: candidates, one a line; offered as words, spaces and quotes escaped\n"
              "    local IFS=$'\\n' word typed=${cur//\\\\/}\n"
              "    typed=${typed#[\\\"\\']}\n"
              "    for word in $1; do\n"
              "        [[ $word == \"$typed\"* ]] && COMPREPLY+=(\"$(printf '%q' \"$word\")\")\n"
              "    done\n"
              "}\n\n";
    script += "_vortica() {\n"
              "    local cur=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]} command=${COMP_WORDS[1]}\n"
              "    COMPREPLY=()\n";
    script += "    local commands=" + Quoted(commands) + "\n";
    script += "    local effects=" + Quoted(effects) + "\n";
    script += "    local keys=" + Quoted(keys) + "\n";
    script += "    local palettes=" + Quoted(palettes) + "\n";
    script += "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
              "        _vortica_offer \"$commands\"$'\\nhelp\\n--help\\n--version'\n"
              "        return 0\n"
              "    fi\n"
              "    if [ \"$COMP_CWORD\" -eq 2 ] && [[ $command == help || $command == --help || $command == -h ]]; then\n"
              "        _vortica_offer \"$commands\"\n"
              "        return 0\n"
              "    fi\n";
    // Values come before options and file names, because the word before the cursor decides what
    // fits. Options with free values, such as --jobs, return with COMPREPLY empty, so nothing is
    // suggested. After --set, nospace keeps the cursor right behind the "=".
    script += "    case $previous in\n"
              "    --effect) _vortica_offer \"$effects\"; return 0 ;;\n"
              "    --set) compopt -o nospace 2>/dev/null; _vortica_offer \"$keys\"; return 0 ;;\n"
              "    --palette) _vortica_offer \"$palettes\"$'\\n0\\n1\\n2\\n3\\n4\\n5\\n6\\n7\\n8\\n9'; return 0 ;;\n"
              "    --format) _vortica_offer $'gif\\npng\\nanm'; return 0 ;;\n"
              "    --dither-rounding) _vortica_offer $'floor\\nnearest\\nzero'; return 0 ;;\n"
              "    --jobs | --size | --frames | --background | --delay) return 0 ;;\n"
              "    esac\n";
    script += "    if [[ $cur == -* ]]; then\n"
              "        case $command in\n";
    // Writes one case branch per command with its option list already worked out, so the finished
    // script does not have to run vortica to complete a word.
    for (const std::string &command : commands)
        script += "        " + command + ") _vortica_offer " + Quoted(OptionsOf(command)) + " ;;\n";
    script += "        esac\n"
              "        return 0\n"
              "    fi\n"
              "    # One file name a line, so that names with spaces stay whole.\n"
              "    local IFS=$'\\n'\n"
              "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
              "    compopt -o filenames 2>/dev/null\n"
              "    return 0\n"
              "}\n"
              "complete -F _vortica vortica\n";
    return script;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[1], "--man") != 0 && std::strcmp(argv[1], "--completion") != 0)) {
        std::fprintf(stderr, "usage: make_cli_documents --man FILE | --completion FILE\n");
        return 2;
    }
    // The whole text is built in memory before the file is opened.
    const std::string text = std::strcmp(argv[1], "--man") == 0 ? ManPage() : Completion();
    FILE *out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    // A short write is noted first, then fclose runs in either case. Its result counts too,
    // because buffered data may reach the disk only then.
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
