// What a copy leaves in the computer's page cache: the source pages its own reads brought in are dropped,
// and the pages of a file the user had in memory before stay there, whatever path the file's reading takes.

#include "drive/format/LocalFormat.h"
#include "tests/drive/format/DriveTestSupport.h"
#include "tests/support/PageResidence.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace keldra::test {
namespace {

struct CachedBeforeCase {
    const char* name;
    std::size_t size;
    // The bytes read before the copy (none when `length` is 0).
    std::size_t offset;
    std::size_t length;
};

TEST(SourcePages, TheCopyLeavesTheCacheAsItFoundItForTheSourceFile) {
    constexpr char objectID[] = "0123456789abcdef0123456789abcdef";
    constexpr std::size_t KiB = 1024;
    const std::vector<CachedBeforeCase> cases{
        {"a small file the user had read", 3000, 0, 3000},
        {"a small file not in memory", 3000, 0, 0},
        {"a file of several chunks the user had read", 4096 * KiB + 100 * KiB, 0, 4096 * KiB + 100 * KiB},
        {"a file of several chunks not in memory", 4096 * KiB + 100 * KiB, 0, 0},
        // Only the stretch the user read stays; what the copy read around it goes.
        {"a file the user had read a part of", 512 * KiB, 128 * KiB, 128 * KiB},
    };
    for (const CachedBeforeCase& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const auto source = dir / "source.bin";
        writeBytes(source, patternBytes(test.size));
        if (!outOfCache(source)) {
            GTEST_SKIP() << "this file system or kernel can't show what a copy leaves in the cache";
        }
        if (test.length > 0) {
            readIntoCache(source, test.offset, test.length);
        }
        const std::vector<bool> before = residentPages(source);
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        ASSERT_EQ(residentCount(source), (test.length + page - 1) / page);

        std::filesystem::create_directories(dir / "objects" / "01");
        const auto result = LocalFormat::writeObject(
            source, dir / "objects" / "01" / (std::string(".tmp-") + objectID), objectID, driveTestKey(),
            [](const std::string& checksum, std::int64_t size) {
                return LocalFormat::Metadata{"~/a", size, 1, 2, checksum};
            });
        ASSERT_EQ(result.plaintextLength, static_cast<std::int64_t>(test.size));

        EXPECT_EQ(residentPages(source), before);
    }
}

} // namespace
} // namespace keldra::test
