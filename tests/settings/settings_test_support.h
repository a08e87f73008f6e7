// Helpers for the tests of settings and documents (also used by tests/effects).
//
// SettingsSnapshot saves every setting variable (and the custom palette box) and puts them
// back, so tests that change the module-wide settings leave them as they found them.
// TempFolder is a fresh folder that is removed with everything in it at the end.
#ifndef VORTICA_TESTS_SETTINGS_TEST_SUPPORT_H
#define VORTICA_TESTS_SETTINGS_TEST_SUPPORT_H

#include <string.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"

class SettingsSnapshot {
public:
    SettingsSnapshot() {
        int32_t count;
        const SettingEntry *entries = SettingsTable(&count);
        for (int32_t i = 0; i < count; i++) {
            if (entries[i].kind == SettingWrittenOnly) continue;
            size_t size = entries[i].kind == SettingText ? (size_t)SettingTextSize : sizeof(uint32_t);
            const char *bytes = static_cast<const char *>(entries[i].variable);
            saved_.push_back({entries[i].variable, std::string(bytes, size)});
        }
        saved_.push_back({&CustomPalette, std::string(reinterpret_cast<const char *>(&CustomPalette), sizeof CustomPalette)});
    }
    void Restore() const {
        for (const Saved &s : saved_) memcpy(s.variable, s.bytes.data(), s.bytes.size());
    }
    ~SettingsSnapshot() { Restore(); }

private:
    struct Saved {
        void *variable;
        std::string bytes;
    };
    std::vector<Saved> saved_;
};

class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("vortica-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string &name) const { return (path_ / name).string(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &item : std::filesystem::directory_iterator(path_)) names.push_back(item.path().filename().string());
        return names;
    }

private:
    std::filesystem::path path_;
};

inline std::string ReadWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The lines of a text, without their "\r\n" or "\n" ends.
inline std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

#endif
