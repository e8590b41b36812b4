#include "core/scan/PathSet.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace keldra {
namespace {

// Paths that differ only where a folder ends and a name begins, or by a byte at either end: each is told
// apart from the others.
TEST(PathSet, TellsApartPathsThatShareTheirFolderOrTheirBytes) {
    const std::string longName(300, 'n'); // past the one-byte length
    const std::vector<std::string> held{"~/a/b",
                                        "~/a/bc",
                                        "~/ab",
                                        "~/a/b/c",
                                        "/a",
                                        "a",
                                        "",
                                        "~/a/",
                                        "~/é/ü",
                                        "~/x/" + longName,
                                        "~/x/" + std::string(254, 'n'),
                                        "~/x/" + std::string(255, 'n')};
    const std::vector<std::string> absent{"~/a/b/",
                                          "~/a/bcd",
                                          "~/a",
                                          "~/a/c",
                                          "~/ab/",
                                          "b",
                                          "~/a//b",
                                          "/",
                                          "~/a/b/d",
                                          "~/é/u",
                                          "a/",
                                          "~/b/b",
                                          "~/x/" + longName.substr(1),
                                          "~/x/" + std::string(256, 'n'),
                                          "~/y/" + longName};
    PathSet set;
    EXPECT_FALSE(set.contains("~/a/b"));
    for (const std::string& path : held) {
        EXPECT_TRUE(set.insert(path)) << path;
    }
    for (const std::string& path : held) {
        EXPECT_FALSE(set.insert(path)) << "inserted twice: " << path;
        EXPECT_TRUE(set.contains(path)) << path;
    }
    for (const std::string& path : absent) {
        EXPECT_FALSE(set.contains(path)) << path;
    }
    EXPECT_EQ(set.size(), held.size());
}

// Against a plain set of strings: many paths in few folders, with names that are prefixes of each other,
// folders visited again out of order, and enough bytes to fill several blocks and grow the table many times.
TEST(PathSet, AnswersAsAPlainSetDoesOverManyPaths) {
    std::mt19937 random(54);
    const std::vector<std::string> pieces{"f", "f1", "f10", "1", "10", "a b", "é", ""};
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const auto makePath = [&] {
        std::string path = "~/src/d" + std::to_string(pick(400)) + "/";
        for (std::size_t i = 0, n = 1 + pick(4); i < n; ++i) {
            path += pieces[pick(pieces.size())];
        }
        // Some long names, so entries cross from one block to the next at every offset.
        return pick(50) == 0 ? path + std::string(100 + pick(200), 'x') : path;
    };
    PathSet set;
    std::set<std::string> plain;
    for (int i = 0; i < 200000; ++i) {
        const std::string path = makePath();
        if (i % 3 == 0) {
            ASSERT_EQ(set.contains(path), plain.contains(path)) << path;
        } else {
            ASSERT_EQ(set.insert(path), plain.insert(path).second) << path;
        }
    }
    EXPECT_EQ(set.size(), plain.size());
    for (const std::string& path : plain) {
        ASSERT_TRUE(set.contains(path)) << path;
    }
    // A name of its own larger than a block.
    const std::string huge = "~/big/" + std::string(3 << 20, 'h');
    EXPECT_TRUE(set.insert(huge));
    EXPECT_TRUE(set.contains(huge));
    EXPECT_FALSE(set.contains(huge + "h"));
    EXPECT_TRUE(set.insert("~/big/after"));
    for (const std::string& path : plain) {
        ASSERT_TRUE(set.contains(path)) << path;
    }
}

} // namespace
} // namespace keldra
