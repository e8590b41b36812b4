/*
 * Reads a candidate file whole and accepts it only while it still matches the scan. readLimit caps
 * the read one byte past the scanned size. matchesScan checks that byte count, and a stamp taken
 * after the read, against the scan's size and time. readStable tries twice, a second apart, before
 * skipping the file.
 */
#include "core/fs/RegularFile.h"
#include "engine/FileBackup.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra {

std::int64_t readLimit(const Candidate& candidate) {
    // At the int64 maximum the extra byte would overflow, so the limit stays at the size itself.
    return candidate.size < std::numeric_limits<std::int64_t>::max() ? candidate.size + 1 : candidate.size;
}

bool matchesScan(const Candidate& candidate, std::int64_t bytesRead, const FileStamp& stamp) {
    // Times within 0.001 of each other count as the same.
    return bytesRead == candidate.size && stamp.size == bytesRead &&
           std::fabs(stamp.mtime - candidate.mtime) < 0.001;
}

Bytes FileBackup::readStable(const Candidate& candidate) {
    for (int pass = 1;; ++pass) {
        RegularFileRead attempt = readRegularFile(candidate.url(), readLimit(candidate), cancel_);
        if (attempt.error != 0) {
            throw FileError::skip(readFailureText(attempt.error));
        }
        const bool stable = matchesScan(candidate, static_cast<std::int64_t>(attempt.bytes.size()),
                                        fileStamp(candidate.url()));
        if (stable) {
            return std::move(attempt.bytes);
        }
        if (pass >= 2) {
            throw FileError::skip("Changed while it was being backed up. It'll be tried again next run.");
        }
        services_.sleeper.sleepOrThrow(Seconds(1.0), cancel_);
    }
}

} // namespace keldra
