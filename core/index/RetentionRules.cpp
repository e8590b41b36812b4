/*
 * Computes the cutoff time and the re-insertion of an expired version, which the cloud and drive
 * clean-up share.
 */
#include "core/index/RetentionRules.h"

#include "core/index/IndexStatements.h"

#include <algorithm>

namespace keldra {

namespace {

constexpr double secondsPerDay = 86400.0;

} // namespace

double periodCutoff(SystemTime now, std::int64_t days) {
    // Days below one count as one. For example, now at 1,000,000 s with days 0 gives 1,000,000 −
    // 86,400 = 913,600.
    return toUnixSeconds(now) - static_cast<double>(std::max<std::int64_t>(days, 1)) * secondsPerDay;
}

bool makeCurrentAgain(BackupIndex& index, const IndexedVersion& version) {
    using Bind = BackupIndex::Bind;
    // The fifth bind, the superseded time, is NULL, which is what makes the version read as
    // current; the result is execute's.
    return index.execute(indexsql::insertVersion, {Bind::text(version.keldraFileID), Bind::text(version.path),
                                                   Bind::integer(version.size), Bind::real(version.createdAt),
                                                   Bind::null(), Bind::integer(version.format)});
}

} // namespace keldra
