#include "core/codec/Base64.h"
#include "drive/format/LocalFormat.h"
#include "restore/engine/PlacementGroup.h"
#include "restore/engine/RestoreEngine.h"
#include "restore/engine/RestoreRun.h"
#include "service/api/KeldraAPI.h"
#include "service/storage/StorageTransport.h"
#include "tests/restore/durability/DurabilityCalls.h"
#include "tests/support/LocalPortalFixture.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace keldra {
namespace {

namespace fs = std::filesystem;
using test::DurabilityCalls;
using Kind = DurabilityCalls::Call::Kind;

constexpr const char* email = "durable@example.com";

class PlentyOfMemory final : public MemoryInfo {
public:
    std::uint64_t availableMemoryBytes() const override { return 8ULL << 30; }
};

// Content of file i: two of the first six larger than the pieces the restore writes, so their bodies reach
// the disk in several writes before their tags are checked.
std::string contentOf(int i) {
    const bool large = i % 3 == 0 && i < 6;
    std::string content(large ? 5 * 1024 * 1024 + 5 : 1000 + static_cast<std::size_t>(i), '\0');
    for (std::size_t at = 0; at < content.size(); ++at) {
        content[at] = static_cast<char>((at * 7 + static_cast<std::size_t>(i)) >> 3);
    }
    return content;
}

// Whole restores over the local portal, with the process's flushes and moves logged.
class RestoreDurability : public test::LocalPortalFixture {
protected:
    void SetUp() override {
        LocalPortalFixture::SetUp();
        const auto account = control().createAccount({{"email", email}});
        api_.setToken(account.at("token").get<std::string>());
        SymmetricKey bytes{};
        bytes.fill(3);
        key_ = KeldraKey(bytes);
    }

    RestoreItem seed(int i, const std::string& relativePath) {
        const Bytes plaintext = toBytes(contentOf(i));
        const auto [iv, sealed] = key_.seal(plaintext);
        const std::string path = "~/" + relativePath;
        const auto file = control().seedFile({{"email", email},
                                              {"encrypted_name", key_.sealName(path)},
                                              {"body_base64", base64Encode(sealed)},
                                              {"encryption_iv", base64Encode(iv)},
                                              {"size_bytes", plaintext.size()}});
        return RestoreItem{FlexID::fromJson(file.at("id")), path, static_cast<std::int64_t>(plaintext.size()),
                           relativePath, base64Encode(iv)};
    }

    fs::path out() const { return dir_.path() / "out"; }

    test::TempDir dir_;
    test::VirtualClock clock_;
    test::RecordingSleeper apiSleeper_{&clock_};
    KeldraAPI api_{clock_, apiSleeper_, baseUrl()};
    StorageTransport storage_;
    PlentyOfMemory memory_;
    test::RecordingSleeper sleeper_;
    RestoreEngine engine_{api_, storage_, sleeper_, memory_};
    KeldraKey key_{SymmetricKey{}};
};

// Why a file counted as restored might not survive a power cut, or "" when it would: its content, as last
// written, was not flushed (by its own flush or its file system's) before it was moved into place (the good
// file it replaced would then be lost too), or the move was not flushed, by its folder's flush or its file
// system's, before the file counted.
std::string notDurable(const std::vector<DurabilityCalls::Call>& calls, const fs::path& placed) {
    const DurabilityCalls::Inode file = test::inodeOf(placed);
    const auto move = std::find_if(calls.begin(), calls.end(), [&](const DurabilityCalls::Call& call) {
        return call.kind == Kind::move && call.to == placed && call.inode == file;
    });
    if (move == calls.end()) {
        return "never moved into place from a temp file";
    }
    const auto flushes = [&](const DurabilityCalls::Call& call, Kind ownKind, DurabilityCalls::Inode own) {
        return (call.kind == ownKind && call.inode == own) ||
               (call.kind == Kind::flushFileSystem && call.inode.device == own.device);
    };
    auto written =
        std::find_if(std::make_reverse_iterator(move), calls.rend(), [&](const DurabilityCalls::Call& call) {
            return call.kind == Kind::write && call.inode == file;
        }).base();
    if (written == calls.begin()) {
        return "never written";
    }
    if (std::none_of(written, move, [&](const DurabilityCalls::Call& call) {
            return flushes(call, Kind::flushFile, file);
        })) {
        return "moved into place before its content was flushed";
    }
    const DurabilityCalls::Inode folder = test::inodeOf(placed.parent_path());
    if (std::none_of(move, calls.end(), [&](const DurabilityCalls::Call& call) {
            return flushes(call, Kind::flushFolder, folder);
        })) {
        return "counted before its folder was flushed";
    }
    return "";
}

// Every restored file, of either size, in either of two folders, replacing a good copy or kept beside one,
// in a group placed beside the run or in the last one, is flushed before it is moved into place, and
// counted (its progress posted) only once its folder is flushed after the move.
TEST_F(RestoreDurability, AFileIsFlushedBeforeItIsPlacedAndCountedOnlyOnceItsFolderIsFlushed) {
    struct Case {
        const char* label;
        ConflictPolicy policy;
        const char* placedName; // where the file that had a copy at its target goes
    };
    const std::vector<Case> cases{
        {"replace", ConflictPolicy::replace, "file-1.bin"},
        {"keep both", ConflictPolicy::keepBoth, "file-1 (restored).bin"},
    };
    constexpr int count = static_cast<int>(PlacementGroup::maxFiles) + 5;
    // Both cases restore the same stored files: a restore only reads them.
    std::vector<RestoreItem> items;
    for (int i = 0; i < count; ++i) {
        const std::string folder = i % 2 == 0 ? "docs/" : "docs/deeper/";
        items.push_back(seed(i, folder + "file-" + std::to_string(i) + ".bin"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out());
        std::vector<fs::path> placed;
        for (int i = 0; i < count; ++i) {
            placed.push_back(out() /
                             (i == 1 ? "docs/deeper/" + std::string(c.placedName) : items[i].relativePath));
        }
        test::writeFile(out() / items[1].relativePath, "the good copy");
        const RestorePlan plan{.items = items,
                               .destination = RestoreDestination::folder(out()),
                               .policy = c.policy,
                               .key = key_};

        const DurabilityCalls calls;
        int checked = 0;
        const RestoreSummary summary =
            runRestorePlan(engine_, plan, {}, [&](const RestoreProgress& progress) {
                // Each item's second post is the one that counts it.
                for (; checked < progress.done; ++checked) {
                    EXPECT_EQ(notDurable(calls.calls(), placed[checked]), "") << items[checked].keldraPath;
                }
            });

        EXPECT_EQ(summary.restored, count);
        EXPECT_TRUE(summary.failures.empty());
        EXPECT_EQ(checked, count);
        if (c.policy == ConflictPolicy::keepBoth) {
            EXPECT_EQ(test::readFile(out() / items[1].relativePath), "the good copy");
        }
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(test::readFile(placed[i]), contentOf(i)) << i;
        }
    }
}

// A folder flush that fails leaves its moves possibly lost to a power cut: those files fail with the disk's
// words, never count as restored, whether placed in a group or on their own.
TEST_F(RestoreDurability, AFileWhoseFolderCouldNotBeFlushedFailsRatherThanCounts) {
    std::vector<RestoreItem> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(seed(i + 10, "docs/file-" + std::to_string(i) + ".bin"));
    }
    const RestorePlan plan{.items = items,
                           .destination = RestoreDestination::folder(out()),
                           .policy = ConflictPolicy::keepBoth,
                           .key = key_};
    DurabilityCalls calls;
    calls.failFolderFlushes(true);

    const RestoreSummary summary = runRestorePlan(engine_, plan, {}, [](const RestoreProgress&) {});
    ASSERT_EQ(summary.failures.size(), items.size());
    EXPECT_EQ(summary.restored, 0);
    for (const auto& failure : summary.failures) {
        EXPECT_NE(failure.reason.find("Input/output error"), std::string::npos) << failure.reason;
    }

    RestoreItem single = seed(20, "alone.bin");
    EXPECT_THROW(RestoreEngine::writeRestored(single, RestoreDestination::folder(out()),
                                              ConflictPolicy::keepBoth, toBytes(contentOf(20))),
                 fs::filesystem_error);
}

// A drive's objects, restored in groups of either kind (a file system's flush for many files, each file's
// own for a few), are each flushed after their last write before they are moved into place, and counted
// only once the move is flushed; each comes back whole.
TEST_F(RestoreDurability, AFileFromADriveIsFlushedBeforeItIsPlacedAndCountedOnlyOnceItsMoveIsFlushed) {
    const fs::path device = dir_.path() / "drive" / "devices" / "device-1";
    constexpr int count = static_cast<int>(PlacementGroup::maxFiles) + 5;
    std::vector<RestoreItem> items;
    for (int i = 0; i < count; ++i) {
        char id[33];
        std::snprintf(id, sizeof id, "%02x%030d", i * 7 % 256, i);
        const fs::path source = dir_.path() / "source.bin";
        test::writeFile(source, contentOf(i));
        const fs::path object = LocalFormat::objectPath(device, id);
        fs::create_directories(object.parent_path());
        const fs::path temporary = object.parent_path() / "writing";
        LocalFormat::writeObject(source, temporary, id, key_,
                                 [](const std::string& checksum, std::int64_t size) {
                                     return LocalFormat::Metadata{"~/a", size, 1, 2, checksum};
                                 });
        fs::rename(temporary, object);
        const std::string folder = i % 2 == 0 ? "docs/" : "docs/deeper/";
        items.push_back(RestoreItem{FlexID(std::string(id)), "~/" + folder + std::to_string(i),
                                    static_cast<std::int64_t>(contentOf(i).size()),
                                    folder + "file-" + std::to_string(i) + ".bin", std::nullopt});
    }
    const RestorePlan plan{.items = items,
                           .source = RestoreSourceKind::drive(device),
                           .destination = RestoreDestination::folder(out()),
                           .policy = ConflictPolicy::keepBoth,
                           .key = key_};

    const DurabilityCalls calls;
    int checked = 0;
    const RestoreSummary summary = runRestorePlan(engine_, plan, {}, [&](const RestoreProgress& progress) {
        for (; checked < progress.done; ++checked) {
            EXPECT_EQ(notDurable(calls.calls(), out() / items[checked].relativePath), "")
                << items[checked].relativePath;
        }
    });

    EXPECT_EQ(summary.restored, count);
    EXPECT_TRUE(summary.failures.empty());
    EXPECT_EQ(checked, count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(test::readFile(out() / items[i].relativePath), contentOf(i)) << i;
    }
}

// A file system's flush that fails, before the files are moved or after, leaves them possibly lost to a
// power cut: every file of the group fails with the disk's words and none counts; no temp file stays, and
// a file moved before the failure stays where it was put.
TEST_F(RestoreDurability, AGroupWhoseFileSystemCouldNotBeFlushedFailsRatherThanCounts) {
    struct Case {
        const char* label;
        int flushesBeforeFailing;
        bool moved;
    };
    for (const Case& c : {Case{"before the moves", 0, false}, Case{"after the moves", 1, true}}) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out());
        PlacementGroup group(ConflictPolicy::keepBoth);
        std::vector<RestoreItem> items;
        for (std::size_t i = 0; i < PlacementGroup::fileSystemFlushFrom; ++i) {
            items.push_back(
                RestoreItem{FlexID("1"), "~/a", 3, "docs/file-" + std::to_string(i), std::nullopt});
            group.add(
                i,
                RestoreEngine::stageRestored(items.back(), RestoreDestination::folder(out()), toBytes("abc")),
                3);
        }
        DurabilityCalls calls;
        calls.failFileSystemFlushesAfter(c.flushesBeforeFailing);

        const std::vector<PlacementGroup::Outcome> outcomes = group.flush();
        ASSERT_EQ(outcomes.size(), items.size());
        for (const PlacementGroup::Outcome& outcome : outcomes) {
            EXPECT_FALSE(outcome.placed);
            ASSERT_TRUE(outcome.error);
            EXPECT_NE(RestoreEngine::failureReason(outcome.error).find("Input/output error"),
                      std::string::npos)
                << RestoreEngine::failureReason(outcome.error);
        }
        int files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(out())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".keldra-restore-")) << entry.path();
            files += entry.is_regular_file() ? 1 : 0;
        }
        EXPECT_EQ(files, c.moved ? static_cast<int>(items.size()) : 0);
    }
}

} // namespace
} // namespace keldra
