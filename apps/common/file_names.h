/* file_names.h - file names as our programs hold them: UTF-8 strings. On Windows the
 * programs' manifests make UTF-8 the code page of the narrow system calls and C library, but
 * std::filesystem reads a narrow string in the C library's locale, which is not UTF-8 there:
 * PathOf makes the path a name means, NameOf the name of a path. Elsewhere both keep the
 * bytes as they are.
 */
#ifndef VORTICA_FILE_NAMES_H
#define VORTICA_FILE_NAMES_H

#include <filesystem>
#include <string>

inline std::filesystem::path PathOf(const std::string &name) { return std::filesystem::u8path(name); }
inline std::string NameOf(const std::filesystem::path &path) { return path.u8string(); }

#endif /* VORTICA_FILE_NAMES_H */
