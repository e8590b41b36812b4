/*
 * Checks how RestoreNode::buildTree turns a catalog map, from each path to its list of versions,
 * into a tree of folder and file nodes. In that tree folders come before files, siblings are in
 * natural order, differently spelled paths merge into one folder, and file counts and byte totals
 * are summed up each folder. Small helpers build one-version catalogs with ids counted from 1, and
 * flatten a node list into its names or ids so one comparison covers a whole level. Later tests
 * check that nodes and search results keep their versions readable after every other pointer to
 * the shared catalog is reset, and that naturalCompare orders digit runs by value.
 */
#include "restore/catalog/RemoteCatalog.h"
#include "restore/model/RestoreSearchIndex.h"
#include "restore/tree/NaturalOrder.h"
#include "restore/tree/RestoreNode.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace keldra {
namespace {

using ByPath = std::map<std::string, std::vector<RemoteEntry>>;

// Builds one catalog version with the given id. A missing size leaves sizeBytes unset; such a file
// still counts in fileCount but adds nothing to totalBytes, as the sizeless file further down
// shows.
RemoteEntry entry(const std::string& path, const std::string& id, std::optional<std::int64_t> size) {
    KeldraFile file;
    file.id = FlexID(id);
    if (size) {
        file.sizeBytes = FlexInt(*size);
    }
    return RemoteEntry{file, path};
}

// Gives each path one version, with ids "1", "2", … in list order. A path listed twice would get a
// second version under the same key.
ByPath single(const std::vector<std::pair<std::string, std::int64_t>>& files) {
    ByPath byPath;
    int id = 1;
    for (const auto& [path, size] : files) {
        byPath[path].push_back(entry(path, std::to_string(id++), size));
    }
    return byPath;
}

// Node names in sibling order, so one EXPECT_EQ checks both which nodes are there and how they are
// ordered.
std::vector<std::string> names(const std::vector<RestoreNodePtr>& nodes) {
    std::vector<std::string> out;
    for (const auto& node : nodes) {
        out.push_back(node->name);
    }
    return out;
}

// Node ids, which keep the full path as spelled in the catalog ("~/..." or "/..."), while names
// hold only the last segment.
std::vector<std::string> ids(const std::vector<RestoreNodePtr>& nodes) {
    std::vector<std::string> out;
    for (const auto& node : nodes) {
        out.push_back(node->id);
    }
    return out;
}

// An empty map gives no top-level nodes at all, not an empty home folder.
TEST(RestoreTree, EmptyCatalogGivesEmptyTree) {
    EXPECT_TRUE(RestoreNode::buildTree({}).empty());
}

// When every path is under "~", the home folder itself is dropped and its contents become the top
// level, while their ids keep the "~/" prefix.
TEST(RestoreTree, HomeOnlyTreeShowsHomeContentsAtTheTop) {
    const auto top = RestoreNode::buildTree(single({{"~/Documents/a.txt", 10}, {"~/notes.txt", 5}}));
    EXPECT_EQ(names(top), (std::vector<std::string>{"Documents", "notes.txt"}));
    EXPECT_EQ(ids(top), (std::vector<std::string>{"~/Documents", "~/notes.txt"}));
    ASSERT_TRUE(top[0]->isFolder());
    EXPECT_EQ(ids(*top[0]->children), (std::vector<std::string>{"~/Documents/a.txt"}));
}

// Once an absolute path sits beside the home paths there is no collapse: home stays one top-level
// folder, named "Home" but with the id "~".
TEST(RestoreTree, AnAbsolutePathKeepsHomeAsAFolder) {
    const auto top = RestoreNode::buildTree(single({{"~/a.txt", 1}, {"/Volumes/Data/b.txt", 2}}));
    ASSERT_EQ(top.size(), 2u);
    // Both folders; natural order of names puts "Home" before "Volumes".
    EXPECT_EQ(names(top), (std::vector<std::string>{"Home", "Volumes"}));
    EXPECT_EQ(ids(top), (std::vector<std::string>{"~", "/Volumes"}));
    EXPECT_EQ(ids(*top[1]->children), (std::vector<std::string>{"/Volumes/Data"}));
    EXPECT_EQ(ids(*(*top[1]->children)[0]->children), (std::vector<std::string>{"/Volumes/Data/b.txt"}));
}

TEST(RestoreTree, AHomeFileAloneAtTheTopIsNotCollapsed) {
    // The root's only child is a file, not the "~" folder: nothing to collapse.
    const auto top = RestoreNode::buildTree(single({{"/a.txt", 1}}));
    // The node's id is the path itself, and a lone top-level file stays a file.
    EXPECT_EQ(ids(top), (std::vector<std::string>{"/a.txt"}));
    EXPECT_FALSE(top[0]->isFolder());
}

// Traced: the folders Alpha and zeta come first, with case ignored so A is before z; then the
// files, where file2 is before file10 because 2 < 10 as numbers, and img007 is before img8 because
// their digit runs compare as 7 < 8.
TEST(RestoreTree, FoldersFirstThenNaturalCaseInsensitiveOrder) {
    const auto top = RestoreNode::buildTree(single({{"~/file10.txt", 1},
                                                    {"~/file2.txt", 1},
                                                    {"~/banana", 1},
                                                    {"~/Apple", 1},
                                                    {"~/zeta/x", 1},
                                                    {"~/Alpha/x", 1},
                                                    {"~/img007.png", 1},
                                                    {"~/img8.png", 1}}));
    EXPECT_EQ(names(top), (std::vector<std::string>{"Alpha", "zeta", "Apple", "banana", "file2.txt",
                                                    "file10.txt", "img007.png", "img8.png"}));
}

// a.txt lists version "2" (100 bytes) before version "1" (9999 bytes), and only the first listed
// counts. So docs totals 100 + 20 + nothing for the sizeless file = 120 bytes over 3 files, and
// c.txt stays outside docs.
TEST(RestoreTree, TotalsAddUpAndUseEachFilesNewestVersion) {
    ByPath byPath;
    byPath["~/docs/a.txt"] = {entry("~/docs/a.txt", "2", 100), entry("~/docs/a.txt", "1", 9999)};
    byPath["~/docs/sub/b.txt"] = {entry("~/docs/sub/b.txt", "3", 20)};
    byPath["~/docs/sub/unknown"] = {entry("~/docs/sub/unknown", "4", std::nullopt)};
    byPath["~/c.txt"] = {entry("~/c.txt", "5", 7)};
    const auto top = RestoreNode::buildTree(byPath);
    ASSERT_EQ(names(top), (std::vector<std::string>{"docs", "c.txt"}));
    const auto& docs = *top[0];
    EXPECT_EQ(docs.fileCount, 3);
    EXPECT_EQ(docs.totalBytes, 120);
    // Index 1, because the folder sub sorts before the file a.txt inside docs.
    const auto& a = *(*docs.children)[1];
    EXPECT_EQ(a.name, "a.txt");
    EXPECT_EQ(a.totalBytes, 100);
    EXPECT_EQ(a.versions.size(), 2u);
    EXPECT_EQ(a.fileCount, 1);
    // sub holds b.txt and the sizeless file: 2 files, 20 bytes.
    const auto& sub = *(*docs.children)[0];
    EXPECT_EQ(sub.fileCount, 2);
    EXPECT_EQ(sub.totalBytes, 20);
}

// max + max + 1 would overflow int64; the folder total clamps at max, while the file count still
// reaches 3.
TEST(RestoreTree, HugeListedSizesSaturateInsteadOfWrapping) {
    const auto max = std::numeric_limits<std::int64_t>::max();
    const auto top = RestoreNode::buildTree(single({{"~/big/a", max}, {"~/big/b", max}, {"~/big/c", 1}}));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->totalBytes, max);
    EXPECT_EQ(top[0]->fileCount, 3);
}

TEST(RestoreTree, AFileThatIsAlsoAFolderGivesTwoSiblings) {
    // "~/a" is both a file and, through "~/a/b", a folder. Both nodes are kept with the same id,
    // and the folder comes first by the folders-first rule.
    const auto top = RestoreNode::buildTree(single({{"~/a", 1}, {"~/a/b", 2}}));
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->id, "~/a");
    EXPECT_TRUE(top[0]->isFolder());
    EXPECT_EQ(top[1]->id, "~/a");
    EXPECT_FALSE(top[1]->isFolder());
    EXPECT_EQ(*top[0], *top[1]); // identity is the id
}

TEST(RestoreTree, ChildrenAreInExactlyTheNaturalOrder) {
    // Names whose order rests on case and leading-zero ties, digit runs, text beyond ASCII and malformed
    // bytes; and names whose byte order already is the natural one, which the sort leaves as they are.
    const std::vector<std::vector<std::string>> folders{
        {"apple",
         "Apple",
         "APPLE",
         "x01",
         "x1",
         "x001",
         "file10",
         "File2",
         "file 9",
         "file9",
         "Ärger",
         "ärger",
         "Zebra",
         "\xc3\x89mile",
         "\xc3\xa9mile",
         "e\xcc\x81",
         "a\xff",
         "a\xfe",
         "a.b",
         "a-b",
         "a b",
         "0",
         "00",
         "99999999999999999999",
         "100000000000000000000"},
        {"file-0000001.bin", "file-0000002.bin", "file-0000010.bin", "file-0000100.bin"},
        {"b", "a"},
    };
    // Each name set is checked on its own. Folder d holds only the files, while folder e holds,
    // for every name, both a folder (made by its child x) and a file.
    for (const auto& inFolder : folders) {
        ByPath byPath;
        int id = 1;
        for (const auto& name : inFolder) {
            const std::string path = "~/d/" + name;
            byPath[path].push_back(entry(path, std::to_string(id++), 1));
            // A folder of the same name comes before every file.
            byPath["~/e/" + name + "/x"].push_back(entry("~/e/" + name + "/x", std::to_string(id++), 1));
            byPath["~/e/" + name].push_back(entry("~/e/" + name, std::to_string(id++), 1));
        }
        // The expected order is naturalLess applied to the input, so every sibling list must match
        // that comparator's order, element for element.
        std::vector<std::string> expected = inFolder;
        std::stable_sort(expected.begin(), expected.end(), naturalLess);
        const auto top = RestoreNode::buildTree(byPath);
        ASSERT_EQ(names(top), (std::vector<std::string>{"d", "e"}));
        EXPECT_EQ(names(*top[0]->children), expected);
        const auto& mixed = *top[1]->children;
        // In e the first n children are the folders and the last n are the files, each half in the
        // same expected order.
        ASSERT_EQ(mixed.size(), 2 * expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(mixed[i]->isFolder()) << i;
            EXPECT_EQ(mixed[i]->name, expected[i]);
            EXPECT_FALSE(mixed[expected.size() + i]->isFolder()) << i;
            EXPECT_EQ(mixed[expected.size() + i]->name, expected[i]);
        }
    }
}

TEST(RestoreTree, PathsSpelledDifferentlyStillShareTheirFolder) {
    // "/a//b" names the folder "/a/b" too; the files of one folder come one after another or apart.
    const auto top = RestoreNode::buildTree(single({{"/a//b/e.txt", 1},
                                                    {"/a/b/c.txt", 1},
                                                    {"/a/b/d.txt", 1},
                                                    {"/a/b0/f.txt", 1},
                                                    {"/a/b/sub/g.txt", 1},
                                                    {"~/h.txt", 1},
                                                    {"~/i.txt", 1}}));
    // "/a" (name a) sorts before "~" (name Home) by natural, case-ignoring order.
    ASSERT_EQ(ids(top), (std::vector<std::string>{"/a", "~"}));
    const auto& a = *top[0]->children;
    ASSERT_EQ(ids(a), (std::vector<std::string>{"/a/b", "/a/b0"}));
    // "/a//b/e.txt" lands in /a/b yet keeps its id as spelled, and "/a/b0" stays a separate
    // sibling because b0 is a different segment. fileCount 4 counts c, d, e and sub/g.
    EXPECT_EQ(ids(*a[0]->children),
              (std::vector<std::string>{"/a/b/sub", "/a/b/c.txt", "/a/b/d.txt", "/a//b/e.txt"}));
    EXPECT_EQ(names(*a[0]->children), (std::vector<std::string>{"sub", "c.txt", "d.txt", "e.txt"}));
    EXPECT_EQ(a[0]->fileCount, 4);
    EXPECT_EQ(ids(*top[1]->children), (std::vector<std::string>{"~/h.txt", "~/i.txt"}));
}

// buildSharedTree and RestoreSearchIndex take the catalog by shared pointer. The checks after each
// reset pass only while the nodes' versions stay readable once the test's own pointers are gone.
TEST(RestoreTree, NodesKeepTheVersionsTheyShareWithTheCatalog) {
    ByPath byPath;
    byPath["~/a/x.txt"] = {entry("~/a/x.txt", "2", 20), entry("~/a/x.txt", "1", 10)};
    byPath["~/a/y.txt"] = {entry("~/a/y.txt", "3", 30)};
    const auto catalogOf = [&byPath] {
        RemoteCatalog catalog;
        catalog.byPath = byPath;
        return std::make_shared<const RemoteCatalog>(std::move(catalog));
    };

    // The tree outlives every other hold on its catalog.
    auto shared = catalogOf();
    const auto top = RestoreNode::buildSharedTree(shared);
    shared.reset();
    ASSERT_EQ(top.size(), 1u);
    const auto& files = *top[0]->children;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]->versions, byPath.at("~/a/x.txt"));
    EXPECT_EQ(files[1]->versions, byPath.at("~/a/y.txt"));
    // 20 from x.txt's first version plus 30 from y.txt; x.txt's second version of 10 is not added.
    EXPECT_EQ(top[0]->totalBytes, 50);

    // So does a search result its index and catalog.
    shared = catalogOf();
    auto index = std::make_unique<RestoreSearchIndex>(shared);
    // Searching by file name finds the single matching node.
    const auto found = index->search("x.txt");
    index.reset();
    shared.reset();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->versions, byPath.at("~/a/x.txt"));
}

// naturalCompare returns -1, 0 or 1, and each case is also checked with its sides swapped, so the
// order must be antisymmetric. For example, "v1.10" against "v1.9" compares the digit runs 10 and
// 9 by value and gives 1, although byte order would put "1" first.
TEST(NaturalOrder, ComparesDigitRunsByValueAndIgnoresCase) {
    struct Case {
        std::string a;
        std::string b;
        int order;
    };
    const std::vector<Case> cases = {
        {"file2", "file10", -1},
        {"File2", "file10", -1},
        {"a", "B", -1},
        {"apple", "Apple", 1}, // equal but for case: byte order decides, consistently
        {"x01", "x1", -1},     // equal value: byte order decides
        {"x1", "x1", 0},
        {"", "a", -1},
        {"a", "a1", -1},
        {"v1.10", "v1.9", 1},
        {"99999999999999999999999", "100000000000000000000000", -1}, // beyond 64 bits
        {"Émile", "émile", -1},
        {"émile", "zed", 1},   // code point order outside ASCII
        {"a\xff", "a\xfe", 1}, // malformed bytes still order
    };
    for (const auto& c : cases) {
        EXPECT_EQ(naturalCompare(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(naturalCompare(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

} // namespace
} // namespace keldra
