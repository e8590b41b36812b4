// Which files a rerun finds gone: the scan's seen paths against the drive index's rows, read row by row.

#include "DriveRunFixture.h"

#include <map>

namespace keldra::test {
namespace {

// Two sources whose folders share a prefix, and files whose paths share theirs: after a first run each row
// names its own source, and after some files go, exactly those are marked missing, each in its source.
TEST_F(DriveRunTest, ExactlyTheGoneFilesAreMarkedMissingAcrossSourcesWithSharedPrefixes) {
    const std::vector<std::string> files{"one/a",  "one/ab",    "one/a b",    "one/x/a",     "one/x/ab",
                                         "one/xa", "one-two/a", "one-two/ab", "one-two/x/a", "one-two/one/a"};
    for (const std::string& file : files) {
        put(file, file);
    }
    // Enough rows that the index is read in many steps, named so that each is a prefix of others.
    for (int i = 0; i < 300; ++i) {
        put("one/many/f" + std::to_string(i), "m");
    }
    LocalRunRequest both = request();
    both.sources = {BackupSource{"S1", (sourceDir / "one").string(), false, clock.now()},
                    BackupSource{"S2", (sourceDir / "one-two").string(), false, clock.now()}};
    both.settings.massChangeGuard = false;
    ASSERT_EQ(run(both).result.record->uploaded, static_cast<std::int64_t>(files.size()) + 300);
    std::map<std::string, std::string> sourceOf;
    for (const IndexedFile& row : driveIndex->files()) {
        sourceOf[row.path] = row.sourceID;
    }
    for (const std::string& file : files) {
        EXPECT_EQ(sourceOf[stored(file)], file.starts_with("one-two/") ? "S2" : "S1") << file;
    }
    EXPECT_EQ(sourceOf[stored("one/many/f299")], "S1");

    const std::set<std::string> gone{"one/a",       "one/x/ab",     "one-two/ab",   "one-two/one/a",
                                     "one/many/f1", "one/many/f10", "one/many/f299"};
    for (const std::string& file : gone) {
        ASSERT_TRUE(fs::remove(sourceDir / file)) << file;
    }
    clock.advance(Seconds(60));
    const RunOutput second = run(both);
    EXPECT_EQ(second.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(second.result.record->uploaded, 0);
    std::set<std::string> missing;
    for (const IndexedFile& row : driveIndex->files()) {
        if (row.missingSince) {
            missing.insert(row.path);
        }
    }
    std::set<std::string> expected;
    for (const std::string& file : gone) {
        expected.insert(stored(file));
    }
    EXPECT_EQ(missing, expected);
}

} // namespace
} // namespace keldra::test
