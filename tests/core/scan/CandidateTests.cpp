#include "core/scan/Candidate.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace keldra {
namespace {

// Each candidate reads and stores exactly the paths it was made from, whatever came before it: files of one
// folder back to back, a folder left and come back to, read and stored folders that change apart, names
// that differ between the two paths, and paths without a folder at all.
TEST(CandidateMaker, EveryCandidateKeepsItsOwnReadAndStoredPaths) {
    struct Case {
        std::string url;
        std::string path;
    };
    const std::vector<Case> cases{
        {"/home/u/a/x.bin", "~/a/x.bin"},
        {"/home/u/a/y.bin", "~/a/y.bin"},       // same folder
        {"/home/u/a/b/x.bin", "~/a/b/x.bin"},   // a subfolder, same name
        {"/home/u/a/z.bin", "~/a/z.bin"},       // back in the first folder
        {"/home/u/a/w.bin", "/home/u/a/w.bin"}, // same read folder, stored apart
        {"/home/u/a/v.bin", "~/a/v.bin"},
        {"/mnt/a/v.bin", "~/a/v.bin"},      // same stored folder, read elsewhere
        {"/real/target.txt", "~/link.txt"}, // a file source read where its link leads
        {"/real/x/", "~/x/"},               // empty names
        {"plain", "plain"},                 // no folder
        {"/root.txt", "/root.txt"},         // at the top
        {"/home/u/a/é ü.bin", "~/a/é ü.bin"},
        {"/home/u/a/" + std::string(300, 'n'), "~/a/" + std::string(300, 'n')},
    };
    CandidateMaker maker{SharedText("source-1")};
    std::vector<Candidate> made;
    for (const Case& c : cases) {
        made.push_back(maker.make(c.url, c.path, 7, 1.5, nullptr));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(made[i].url(), cases[i].url) << i;
        EXPECT_EQ(made[i].path(), cases[i].path) << i;
        EXPECT_EQ(made[i].sourceID(), "source-1") << i;
        EXPECT_EQ(made[i].size, 7);
    }
}

} // namespace
} // namespace keldra
