// What a drive holds, read from the drive alone: object listing, catalog, device list and the conversion
// for the restore browser.

#include "drive/catalog/LocalCatalog.h"
#include "drive/format/LocalFormat.h"
#include "restore/catalog/RemoteCatalogConversion.h"
#include "tests/drive/format/DriveTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>

namespace keldra::test {
namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;

// IDs are 32 characters, and the first two name the fan-out folder under "objects".
const std::string idA = "aa000000000000000000000000000001";
const std::string idB = "ab000000000000000000000000000002";
const std::string idC = "c0000000000000000000000000000003";

// Gives objects/<first two characters of the ID> below the device, the layout LocalCatalog reads.
fs::path objectFolder(const fs::path& device, const std::string& id) {
    return device / "objects" / id.substr(0, 2);
}

// Stores an object with the given key, stored path and creation time. The returned checksum is
// what the catalog later reports as meta.hmac.
WrittenObject putObject(const fs::path& device, const std::string& id, const KeldraKey& key,
                        const std::string& path, double created, const Bytes& content = toBytes("data")) {
    return writeTestObject(objectFolder(device, id), id, content, key, path, created);
}

TEST(DriveObjectListing, NamesFoundAndSkipped) {
    TempDir dir;
    const auto device = dir / "dev";
    // A device without an "objects" folder lists as an empty set, not as a failure.
    EXPECT_EQ(LocalCatalog::listObjects(device), Ids{}) << "no objects folder yet";
    fs::create_directories(device / "objects");
    EXPECT_EQ(LocalCatalog::listObjects(device), Ids{});

    // Only ".olo" files inside a two-character folder count, and the ID is the name without
    // ".olo", so "anything.olo" in "zz" gives "anything". Files starting ".tmp-" or ".body-",
    // other suffixes, three-character folders and loose files in "objects" are skipped.
    writeFile(device / "objects" / "aa" / (idA + ".olo"), "x");
    writeFile(device / "objects" / "aa" / (".tmp-" + idA), "x");  // scratch
    writeFile(device / "objects" / "aa" / (".body-" + idA), "x"); // scratch
    writeFile(device / "objects" / "aa" / "notes.txt", "x");      // stray
    writeFile(device / "objects" / "zz" / "anything.olo", "x");   // listed whatever its name
    writeFile(device / "objects" / "zz" / "x.olo.bak", "x");
    writeFile(device / "objects" / "abc" / (idB + ".olo"), "x"); // not a fan-out folder
    writeFile(device / "objects" / (idC + ".olo"), "x");         // not inside a fan-out folder
    writeFile(device / "objects" / ".tmp-loose", "x");
    EXPECT_EQ(LocalCatalog::listObjects(device), (Ids{idA, "anything"}));

    // A two-character entry that is a plain file makes the whole listing fail, not a partial set.
    writeFile(device / "objects" / "ff", "x");
    // nullopt marks an unreadable listing, and load turns it into an empty catalog rather than a
    // partial one.
    EXPECT_EQ(LocalCatalog::listObjects(device), std::nullopt);
    EXPECT_TRUE(LocalCatalog::load(device, driveTestKey()).empty());
    fs::remove(device / "objects" / "ff");

    // "objects" that is not a folder is an unreadable drive, not an empty one.
    const auto other = dir / "dev2";
    // "objects" being a file also gives nullopt, so a damaged drive is told apart from an empty
    // one.
    writeFile(other / "objects", "x");
    EXPECT_EQ(LocalCatalog::listObjects(other), std::nullopt);
    EXPECT_TRUE(LocalCatalog::load(other, driveTestKey()).empty());
}

TEST(DriveObjectListing, AStopEndsTheListingBetweenNames) {
    TempDir dir;
    const auto device = dir / "dev";
    // Odd i goes to "aa" and even i to "bb", 20 objects in each folder.
    for (int i = 0; i < 40; ++i) {
        const std::string prefix = i % 2 ? "aa" : "bb";
        writeFile(device / "objects" / prefix / (prefix + std::to_string(i) + ".olo"), "x");
    }
    CancelSource stop;
    int handed = 0;
    // Stopped by the first object's listener: the rest of its folder and the next folder go unlisted.
    EXPECT_THROW((void)LocalCatalog::forEachObject(
                     device,
                     [&](std::string_view) {
                         ++handed;
                         // The token is checked before each name is handed on, so stopping inside
                         // the first callback ends the walk with CancelledError after exactly one
                         // name.
                         stop.request_stop();
                     },
                     stop.get_token()),
                 CancelledError);
    EXPECT_EQ(handed, 1);
    handed = 0;
    // With the token already stopped, no name is handed on at all.
    EXPECT_THROW((void)LocalCatalog::forEachObject(
                     device, [&](std::string_view) { ++handed; }, stop.get_token()),
                 CancelledError);
    EXPECT_EQ(handed, 0);
}

TEST(DriveCatalog, GroupsReadableSafeObjectsNewestFirst) {
    TempDir dir;
    const auto key = driveTestKey();
    const auto device = dir / "dev";
    // Two versions of one path, created at 100 and 200, must come back newest first.
    const auto older = putObject(device, idA, key, "~/Documents/a.txt", 100, toBytes("one"));
    const auto newer = putObject(device, idB, key, "~/Documents/a.txt", 200, toBytes("second"));
    putObject(device, idC, key, "/etc/hosts", 150);
    // These must all be dropped: one sealed with another key, stored paths that climb above "~"
    // through "..", a relative path, and a path with an empty part. Unparsable content and an
    // object in the wrong fan-out folder are dropped as well.
    putObject(device, "d0000000000000000000000000000004", driveTestKey(9), "~/other-passphrase", 100);
    putObject(device, "d1000000000000000000000000000005", key, "~/a/../../etc/passwd", 100);
    putObject(device, "d2000000000000000000000000000006", key, "relative/path", 100);
    putObject(device, "d3000000000000000000000000000007", key, "~/a//b", 100);
    writeFile(device / "objects" / "e0" / "e0000000000000000000000000000008.olo", "not an object at all");
    // Listed (by the name alone) but stored under another folder, so it cannot be opened.
    writeFile(device / "objects" / "ff" / "f0000000000000000000000000000009.olo", "x");

    const auto catalog = LocalCatalog::load(device, key);
    // Only the two valid paths remain: the document with two versions and "/etc/hosts" with one.
    ASSERT_EQ(catalog.size(), 2u);
    const auto& versions = catalog.at("~/Documents/a.txt");
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].objectID, idB);
    EXPECT_EQ(versions[0].meta.created, 200);
    // The size is the content length: "second" is 6 bytes.
    EXPECT_EQ(versions[0].meta.size, 6);
    EXPECT_EQ(versions[0].meta.hmac, newer.result.checksum);
    EXPECT_EQ(versions[1].objectID, idA);
    EXPECT_EQ(versions[1].meta.hmac, older.result.checksum);
    EXPECT_EQ(catalog.at("/etc/hosts").at(0).objectID, idC);

    // A missing device loads as an empty catalog instead of throwing.
    EXPECT_TRUE(LocalCatalog::load(dir / "missing-device", key).empty());

    // One thread or many, the same catalog; a cancelled read gives none.
    LocalCatalog::LoadOptions one;
    one.threads = 1;
    EXPECT_EQ(LocalCatalog::load(device, key, one), catalog);
    CancelSource stop;
    // A token stopped before the call makes load throw CancelledError instead of returning part of
    // the catalog.
    stop.request_stop();
    LocalCatalog::LoadOptions cancelled;
    cancelled.cancel = stop.get_token();
    EXPECT_THROW(LocalCatalog::load(device, key, cancelled), CancelledError);

    // Once read, the objects are grouped by path: told from the start, and stopped between objects.
    std::vector<std::pair<std::int64_t, std::int64_t>> told;
    LocalCatalog::LoadOptions telling;
    // onGrouping reports (placed, found). The first call comes before anything is placed, with the
    // three objects that survived reading as the total.
    telling.onGrouping = [&](std::int64_t placed, std::int64_t found) {
        told.emplace_back(placed, found);
    };
    EXPECT_EQ(LocalCatalog::load(device, key, telling), catalog);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), std::make_pair(std::int64_t{0}, std::int64_t{3}));
    CancelSource stopGrouping;
    LocalCatalog::LoadOptions stoppedGrouping;
    stoppedGrouping.cancel = stopGrouping.get_token();
    stoppedGrouping.onGrouping = [&](std::int64_t, std::int64_t) {
        // Stopping from inside the progress callback makes grouping throw, so cancellation is also
        // checked between objects in that phase.
        stopGrouping.request_stop();
    };
    EXPECT_THROW(LocalCatalog::load(device, key, stoppedGrouping), CancelledError);
}

TEST(DriveCatalog, ConvertsToTheRestoreCatalog) {
    TempDir dir;
    const auto key = driveTestKey();
    const auto device = dir / "dev";
    // The fraction .75 is dropped from createdAt, so this version reads exactly 100 whole seconds
    // before the one created at 1700000200.0.
    putObject(device, idA, key, "~/Documents/a.txt", 1700000100.75, toBytes("one"));
    putObject(device, idB, key, "~/Documents/a.txt", 1700000200.0, toBytes("second"));
    putObject(device, idC, key, "/srv/b", 1700000000.0);

    const auto catalog = LocalCatalog::load(device, key);
    // The conversion keeps the path grouping and newest-first order, gathers every object ID into
    // allIDs, and leaves unreadable empty.
    const RemoteCatalog remote = LocalCatalog::toRemoteCatalog(catalog);
    EXPECT_TRUE(remote.unreadable.empty());
    EXPECT_EQ(remote.allIDs, (std::unordered_set<std::string>{idA, idB, idC}));
    ASSERT_EQ(remote.byPath.size(), 2u);
    const auto& entries = remote.byPath.at("~/Documents/a.txt");
    ASSERT_EQ(entries.size(), 2u);

    // Only the ID, size, creation time and checksumSha256 (taken from meta.hmac) are set. Name,
    // MIME type, IV, folder and update-time fields stay unset.
    KeldraFile expected;
    expected.id = FlexID(idB);
    expected.sizeBytes = FlexInt(6);
    expected.checksumSha256 = catalog.at("~/Documents/a.txt")[0].meta.hmac;
    expected.createdAt = "2023-11-14T22:16:40Z";
    EXPECT_EQ(entries[0], (RemoteEntry{expected, "~/Documents/a.txt"}));
    EXPECT_EQ(entries[1].file.id.raw, idA);
    EXPECT_EQ(entries[1].file.createdAt, "2023-11-14T22:15:00Z") << "fractions of a second are dropped";
    EXPECT_FALSE(entries[1].file.encryptedName || entries[1].file.nameSealed ||
                 entries[1].file.originalName || entries[1].file.mimeType || entries[1].file.encryptionIv ||
                 entries[1].file.folderId || entries[1].file.updatedAt);

    // Taken apart as it goes, the same.
    const RemoteCatalog moved = LocalCatalog::toRemoteCatalog(LocalCatalog::Catalog(catalog));
    EXPECT_EQ(moved.byPath, remote.byPath);
    EXPECT_EQ(moved.allIDs, remote.allIDs);

    const auto empty = LocalCatalog::toRemoteCatalog(LocalCatalog::Catalog{});
    EXPECT_TRUE(empty.byPath.empty() && empty.allIDs.empty() && empty.unreadable.empty());
}

TEST(DriveDevices, ListedByIdWithTheirNames) {
    TempDir dir;
    const auto root = dir / "Orlivane Keldra Backup";
    EXPECT_TRUE(LocalCatalog::listDevices(root).empty()) << "no devices folder";

    // Each entry under "devices" is a device whose ID is its name. The name comes from device.json
    // only when that file is a JSON object with a string "name" and is not oversized; otherwise
    // the ID stands in. Plain files are listed, the hidden entry is left out, and results come
    // sorted by ID.
    fs::create_directories(LocalFormat::deviceFolder(root, "m2"));
    // A false result means the device file was written.
    ASSERT_FALSE(LocalFormat::writeDeviceFile(LocalFormat::deviceFolder(root, "m2"), "Desk / office"));
    writeFile(root / "devices" / "m1" / "device.json", "[\"name\"]");
    writeFile(root / "devices" / "m3" / "device.json", R"({"label":"x"})");
    writeFile(root / "devices" / "m4" / "device.json", R"({"name":42})");
    writeFile(root / "devices" / "m5" / "device.json", "{broken");
    fs::create_directories(root / "devices" / "m0"); // no device.json
    writeFile(root / "devices" / "m6" / "device.json",
              R"({"name":")" + std::string(2 << 20, 'x') + "\"}"); // far too large
    writeFile(root / "devices" / "m7", "a plain file is listed too");
    fs::create_directories(root / "devices" / ".hidden");

    const std::vector<LocalCatalog::Device> expected = {
        {"m0", "m0"}, {"m1", "m1"}, {"m2", "Desk / office"}, {"m3", "m3"}, {"m4", "m4"}, {"m5", "m5"},
        {"m6", "m6"}, {"m7", "m7"},
    };
    EXPECT_EQ(LocalCatalog::listDevices(root), expected);
}

} // namespace
} // namespace keldra::test
