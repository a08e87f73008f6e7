// The .png frames of a build stored in one .zip file with zlib's minizip.
#include "apps/web/frames_zip.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "formats/image_files.h"
#include "apps/common/task_output.h"
#include "zip.h"

namespace fs = std::filesystem;

namespace {

// The file's bytes as the next entry of the archive; PNG data is compressed already, so
// the entry is stored as it is.
bool AddFile(zipFile zip, const std::string &path, const std::string &name, const zip_fileinfo &info) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool ok = zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, Z_NO_COMPRESSION) == ZIP_OK;
    std::vector<char> buffer(1 << 16);
    size_t got = 0;
    // A failed open or write clears ok, which is tested before the next read. A file of 150000
    // bytes goes in as chunks of 65536, 65536 and 18928.
    while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        ok = zipWriteInFileInZip(zip, buffer.data(), (unsigned)got) == ZIP_OK;
    // fread returns 0 at the end of the file and on a read error alike; only ferror, asked before
    // fclose, tells them apart.
    ok = ok && !std::ferror(file);
    std::fclose(file);
    // The close stands left of && so that it runs even when ok is already false.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

// Local time; the fields stay zero if localtime gives null.
zip_fileinfo NowAsZipTime() {
    zip_fileinfo info = {};
    const std::time_t now = std::time(nullptr);
    if (const std::tm *local = std::localtime(&now)) {
        info.tmz_date.tm_sec = (uInt)local->tm_sec;
        info.tmz_date.tm_min = (uInt)local->tm_min;
        info.tmz_date.tm_hour = (uInt)local->tm_hour;
        info.tmz_date.tm_mday = (uInt)local->tm_mday;
        info.tmz_date.tm_mon = (uInt)local->tm_mon;
        // tm_year counts from 1900 and minizip takes the full year: 125 becomes 2025. Months count
        // from 0 in both.
        info.tmz_date.tm_year = (uInt)(local->tm_year + 1900);
    }
    return info;
}

}  // namespace

bool WriteFramesZip(const TaskRecorder *recorder, const std::string &zipPath, int32_t loopCount, std::string *error) {
    const std::string framesPath = fs::path(zipPath).replace_extension(".png").string();
    if (!WriteRecordedTask(recorder, framesPath, loopCount, error)) return false;
    const std::vector<std::string> frames = PngFrameNames(framesPath, recorder->frames.size());
    std::error_code ignored;
    bool ok = false;
    if (zipFile zip = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE)) {
        // Taken once, so the entries share one time stamp.
        const zip_fileinfo info = NowAsZipTime();
        ok = true;
        for (const std::string &frame : frames)
            if (!(ok = AddFile(zip, frame, fs::path(frame).filename().string(), info))) break;
        // zipClose writes the archive's central directory, so its failure fails the whole zip.
        ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    }
    // Runs after success and failure alike; the error_code overload does not throw, and a failed
    // removal leaves ok unchanged.
    for (const std::string &frame : frames) fs::remove(frame, ignored);
    if (!ok) {
        fs::remove(zipPath, ignored);
        *error = "cannot write " + zipPath;
    }
    return ok;
}
