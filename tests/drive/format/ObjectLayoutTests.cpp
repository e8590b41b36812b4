// Byte-level layout of drive objects: other programs read these files, so sizes, offsets, flags and the
// sealed metadata are checked byte for byte.

#include "core/codec/Hex.h"
#include "core/fs/RegularFile.h"
#include "drive/format/FormatCrypto.h"
#include "drive/format/LocalFormat.h"
#include "tests/drive/format/DriveTestSupport.h"
#include "tests/support/IoCalls.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace keldra::test {
namespace {

using LocalFormat::FormatError;

// Thirty-two lowercase hex digits, the form an object identifier takes; it names the files and is
// bound into every record and into the metadata seal ("meta:" + id), so a record or slot opened
// under another identifier fails.
constexpr char objectID[] = "0123456789abcdef0123456789abcdef";
// Four MiB, the plaintext size of a full record and the value stored in the head at offset 4104; a
// source is cut into records of this size with a shorter or empty last one.
constexpr std::size_t chunk = 4194304;

// Pins the content key derived from the shared test key to one fixed 32-byte value, so any change
// to the derivation's hash, salt or info string fails here before it silently makes older drives
// unreadable.
TEST(DriveContentKey, MatchesHkdfKnownAnswer) {
    // HKDF-SHA256(ikm = 00 01 .. 1f, salt "tarnwicke-strata-local-v2", info "content"), computed elsewhere.
    EXPECT_EQ(LocalFormat::hexString(LocalFormat::contentKey(driveTestKey()).data(), 32),
              "1eef3341a0c04c05aed6d2a05407646df1f2e5296116d003abdf033846bc1bdc");
}

// Every byte becomes exactly two lowercase digits, leading zero kept, and no bytes give an empty
// string.
TEST(DriveObjectLayout, HexStringIsLowercaseTwoDigitsPerByte) {
    EXPECT_EQ(LocalFormat::hexString(Bytes{0x00, 0x0f, 0xa0, 0xff}), "000fa0ff");
    EXPECT_EQ(LocalFormat::hexString(Bytes{}), "");
}

// One boundary case: the source size, and the plaintext sizes of the records the writer is
// expected to cut it into, in order.
struct SizeCase {
    std::size_t plainSize;
    std::vector<std::size_t> recordPlainSizes; // the last one is flagged last
};

class DriveObjectSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DriveObjectSizes, RecordsSizesFlagsAndRoundTrip) {
    const auto& param = GetParam();
    TempDir dir;
    const auto key = driveTestKey();
    const Bytes content = patternBytes(param.plainSize);
    std::vector<std::uint64_t> metered;
    const auto source = dir / "source.bin";
    writeBytes(source, content);
    std::filesystem::create_directories(dir / "objects");
    const auto temporary = dir / "objects" / "01" / (std::string(".tmp-") + objectID);
    // The builder receives the keyed checksum and plaintext size once the content is read, and its
    // metadata is what gets sealed into the slot; the meter receives plaintext lengths as records
    // are written.
    const auto result = LocalFormat::writeObject(
        source, temporary, objectID, key,
        [](const std::string& checksum, std::int64_t size) {
            // Path, size, modification time, creation time and checksum, in the order the later
            // JSON test shows them.
            return LocalFormat::Metadata{"~/a", size, 1, 2, checksum};
        },
        [&](std::uint64_t length) { metered.push_back(length); });

    // Fixed head of 4108 bytes: 4 magic, 4 slot length, the 4096-byte sealed slot, 4 chunk size;
    // each record then adds 28 bytes to its plaintext. For chunk + 1 bytes: 4108 + (4194304 + 28)
    // + (1 + 28) = 4198469.
    std::size_t expectedSize = 4108;
    for (const auto size : param.recordPlainSizes) {
        expectedSize += size + 28;
    }
    const Bytes object = readBytes(temporary);
    ASSERT_EQ(object.size(), expectedSize);
    EXPECT_EQ(result.objectSize, static_cast<std::int64_t>(expectedSize));
    EXPECT_EQ(result.plaintextLength, static_cast<std::int64_t>(param.plainSize));
    // The checksum is keyed with a key taken from the drive key, so it matches only under that
    // key.
    const auto checksumKey = key.checksumKey();
    EXPECT_EQ(result.checksum, keyedChecksumHex(checksumKey, content.data(), content.size()));

    // Head: magic, slot length 4096, chunk size 4 MiB at 8 + 4096.
    EXPECT_EQ(std::string(object.begin(), object.begin() + 4), "OLO2");
    // The slot spans bytes 8 to 4104, so the chunk size field follows it at 4104 and records begin
    // at 4108.
    EXPECT_EQ(bigEndian32(object, 4), 4096u);
    EXPECT_EQ(bigEndian32(object, 4104), chunk);

    // Every record opens with its own index and last flag, and only with them.
    const auto contentKey = LocalFormat::contentKey(key);
    std::size_t offset = 4108;
    Bytes joined;
    for (std::size_t i = 0; i < param.recordPlainSizes.size(); ++i) {
        const bool last = i + 1 == param.recordPlainSizes.size();
        const std::size_t length = param.recordPlainSizes[i] + 28;
        // The associated data names the object, the record's index and whether it is last; the
        // same bytes opened with the flag flipped must fail, so a record cannot pass for a final
        // one or the reverse.
        const auto opened = gcmOpenRecord(contentKey, object.data() + offset, length,
                                          LocalFormat::chunkAad(objectID, i, last));
        ASSERT_TRUE(opened) << "record " << i;
        EXPECT_FALSE(gcmOpenRecord(contentKey, object.data() + offset, length,
                                   LocalFormat::chunkAad(objectID, i, !last)));
        joined.insert(joined.end(), opened->begin(), opened->end());
        offset += length;
    }
    EXPECT_EQ(joined, content);

    // The meter hears only records with plaintext; the single empty record of an empty source is
    // never reported, so the zero case expects no calls.
    std::vector<std::uint64_t> expectedMeter;
    for (const auto size : param.recordPlainSizes) {
        if (size > 0) {
            expectedMeter.push_back(size);
        }
    }
    EXPECT_EQ(metered, expectedMeter);

    // Restore reads from the finished ".olo" name, reached by the same rename a run performs on
    // the temporary file.
    const auto object2 = dir / "objects" / "01" / (std::string(objectID) + ".olo");
    std::filesystem::rename(temporary, object2);
    const auto restored = dir / "restored.bin";
    LocalFormat::restoreObject(object2, restored, key);
    EXPECT_EQ(readBytes(restored), content);
}

// Sizes around the chunk edge: an exact multiple gives no extra empty record (chunk gives one
// record, 2 × chunk gives two), while zero still gives one empty record; names read like
// "Bytes4194305".
INSTANTIATE_TEST_SUITE_P(Boundaries, DriveObjectSizes,
                         ::testing::Values(SizeCase{0, {0}}, SizeCase{1, {1}},
                                           SizeCase{chunk - 1, {chunk - 1}}, SizeCase{chunk, {chunk}},
                                           SizeCase{chunk + 1, {chunk, 1}},
                                           SizeCase{2 * chunk, {chunk, chunk}},
                                           SizeCase{2 * chunk + 7, {chunk, chunk, 7}}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.plainSize); });

TEST(DriveObjectLayout, IdentifiersDrawnTogetherHaveTheFormOfOneDrawnAlone) {
    // A run draws a group's identifiers at once: each is still a random UUID, dashes removed, lower-cased.
    const std::string alone = LocalFormat::makeObjectID();
    // Drawn in one call; the set check below proves the 500 are all distinct.
    const std::vector<std::string> ids = LocalFormat::makeObjectIDs(500);
    ASSERT_EQ(ids.size(), 500u);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    for (const std::string& id : ids) {
        EXPECT_TRUE(LocalFormat::isObjectID(id)) << id;
        // Index 12 of a dashless UUID is its version digit, the same for every identifier as for
        // one drawn alone.
        EXPECT_EQ(id[12], alone[12]) << id;                                             // the version, 4
        // Index 16 holds the variant, which must be one of 8, 9, a or b.
        EXPECT_NE(std::string_view("89ab").find(id[16]), std::string_view::npos) << id; // the variant
    }
    EXPECT_TRUE(LocalFormat::makeObjectIDs(0).empty());
}

// 4108 bytes of head and slot plus 28 for the one empty record.
TEST(DriveObjectLayout, EmptyFileIsExactly4136Bytes) {
    TempDir dir;
    const auto written = writeTestObject(dir.path(), objectID, {}, driveTestKey());
    EXPECT_EQ(std::filesystem::file_size(written.path), 4136u);
    EXPECT_EQ(written.result.plaintextLength, 0);
}

// The slot holds exactly the encoder's JSON padded with spaces to 4068 bytes, sealed with "meta:" + id.
TEST(DriveObjectLayout, MetadataSlotIsEncoderJsonPaddedAndBoundToId) {
    TempDir dir;
    const auto key = driveTestKey();
    const Bytes content = toBytes("hello");
    const auto written =
        writeTestObject(dir.path(), objectID, content, key, "~/Docs/a \"b\".txt", 1700000100);
    const Bytes object = readBytes(written.path);
    const auto contentKey = LocalFormat::contentKey(key);
    // The slot is opened as one record of 4096 sealed bytes, leaving 4068 bytes of plaintext.
    const auto plain = gcmOpenRecord(contentKey, object.data() + 8, 4096, std::string("meta:") + objectID);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->size(), 4068u);
    // Every "/" is written as "\/" and every quote as \"; the mtime is whatever writeTestObject
    // supplies, since this call gives none.
    const std::string expected =
        "{\"path\":\"~\\/Docs\\/a \\\"b\\\".txt\",\"size\":5,\"mtime\":1690000000.25,"
        "\"created\":1700000100,\"hmac\":\"" +
        written.result.checksum + "\"}";
    // Iterator offsets are signed, hence the casts of the JSON length.
    EXPECT_EQ(std::string(plain->begin(), plain->begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(std::string(plain->begin() + static_cast<long>(expected.size()), plain->end()),
              std::string(4068 - expected.size(), ' '));
    // A slot sealed for this object must not open under another identifier, so it cannot be copied
    // onto a different object.
    EXPECT_FALSE(gcmOpenRecord(contentKey, object.data() + 8, 4096, "meta:ffffffffffffffffffffffffffffffff"));

    // Reading back undoes the escaping and returns the same five fields.
    const auto meta = LocalFormat::readMetadata(written.path, key);
    EXPECT_EQ(meta, (LocalFormat::Metadata{"~/Docs/a \"b\".txt", 5, 1690000000.25, 1700000100,
                                           written.result.checksum}));
}

// The limit counts the escaped JSON: every "/" of the path costs two bytes.
TEST(DriveObjectLayout, MetadataLimitFallsAt4068EscapedBytes) {
    // A fixed 64-character checksum leaves the path as the only part of the JSON that varies.
    const std::string checksum(64, 'a');
    auto jsonFor = [&](const std::string& path) {
        return LocalFormat::encodeMetadata({path, 0, 1690000000.25, 1700000100.5, checksum});
    };
    // Many short pieces, so the escaping of every "/" decides where the limit falls.
    std::string path = "~/x";
    // Each "/x" adds 2 path characters but 3 JSON bytes; growth stops at the last length not over
    // 4068.
    while (jsonFor(path + "/x").size() <= 4068) {
        path += "/x";
    }
    std::string atLimit = path;
    // Adding "/x" once more would pass 4068, so the JSON is 0 to 2 bytes short; single "y"s
    // inserted after "~/" close that gap exactly.
    while (jsonFor(atLimit).size() < 4068) {
        atLimit.insert(2, "y");
    }
    ASSERT_EQ(jsonFor(atLimit).size(), 4068u);
    const std::string overLimit = std::string(atLimit).insert(2, "y");
    ASSERT_EQ(jsonFor(overLimit).size(), 4069u);
    // Under 3000 path characters reaching 4068 JSON bytes shows the limit counts escaped bytes,
    // not raw path length.
    ASSERT_LT(atLimit.size(), 3000u) << "the escaping of '/' must be what pushes the JSON to the limit";

    TempDir dir;
    const auto key = driveTestKey();
    const auto ok = writeTestObject(dir.path(), objectID, toBytes("x"), key, atLimit, 1700000100.5);
    EXPECT_EQ(LocalFormat::readMetadata(ok.path, key).path, atLimit);

    // A fresh identifier, so the accepted object above is not in the way; the refusal surfaces as
    // an I/O kind with a message meant for the user.
    try {
        writeTestObject(dir.path(), "fedcba9876543210fedcba9876543210", toBytes("x"), key, overLimit,
                        1700000100.5);
        FAIL() << "a path over the limit was accepted";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.kind(), FormatError::Kind::io);
        EXPECT_EQ(error.message(), "This file's path is too long to back up to a drive.");
    }
}

TEST(DriveObjectWriter, FailuresAreTypedAndLeaveNoFinishedObject) {
    TempDir dir;
    const auto key = driveTestKey();
    auto builder = [](const std::string& checksum, std::int64_t size) {
        return LocalFormat::Metadata{"~/a", size, 1, 2, checksum};
    };
    // A source that cannot be opened is a source error with the system's reason, not a drive error.
    try {
        // The source fails to open first, so this surfaces as a source error carrying ENOENT, even
        // though the folder "o" for the temporary is missing too.
        LocalFormat::writeObject(dir / "missing", dir / "o" / ".tmp-x", objectID, key, builder);
        FAIL() << "wrote a missing source";
    } catch (const SourceReadError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }

    // A temporary file that cannot be created is the fixed drive message, with the system's reason kept.
    writeBytes(dir / "source", toBytes("abc"));
    // A folder standing at the temporary's path makes creating the file fail.
    std::filesystem::create_directories(dir / "blocked" / (std::string(".tmp-") + objectID));
    try {
        LocalFormat::writeObject(dir / "source", dir / "blocked" / (std::string(".tmp-") + objectID),
                                 objectID, key, builder);
        FAIL() << "wrote over a folder";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), "Couldn't write to the drive.");
        // The system's own failure stays reachable behind the fixed message.
        EXPECT_TRUE(error.cause());
    }

    // A name that is not UTF-8 would make an object nobody can read back: refused.
    EXPECT_THROW(LocalFormat::writeObject(dir / "source", dir / ".tmp-y", objectID, key,
                                          [](const std::string& checksum, std::int64_t size) {
                                              // A byte of 0xff can never appear in UTF-8, so this
                                              // path is refused with a std::system_error.
                                              return LocalFormat::Metadata{"~/bad\xff", size, 1, 2, checksum};
                                          }),
                 std::system_error);
}

// A drive that went away leaves its empty mount point: the writer makes the fan-out folder only, never the
// folders above it, so nothing lands on the wrong disk.
TEST(DriveObjectWriter, MakesOnlyTheFanOutFolder) {
    TempDir dir;
    writeBytes(dir / "source", toBytes("abc"));
    auto builder = [](const std::string& checksum, std::int64_t size) {
        return LocalFormat::Metadata{"~/a", size, 1, 2, checksum};
    };
    const auto mountPoint = dir / "mnt";
    std::filesystem::create_directories(mountPoint);
    try {
        // Below the empty mount point "devices/d/objects" does not exist; the writer creates only
        // the last folder "01", so it fails here instead of building the tree.
        LocalFormat::writeObject(dir / "source", mountPoint / "devices" / "d" / "objects" / "01" / ".tmp-x",
                                 objectID, driveTestKey(), builder);
        FAIL() << "wrote below a missing device folder";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    // Nothing at all was created under the mount point by the failed call.
    EXPECT_TRUE(std::filesystem::is_empty(mountPoint));

    // Once "objects" exists, the missing "01" below it is created and the write succeeds.
    std::filesystem::create_directories(dir / "objects");
    LocalFormat::writeObject(dir / "source", dir / "objects" / "01" / ".tmp-x", objectID, driveTestKey(),
                             builder);
    EXPECT_TRUE(std::filesystem::exists(dir / "objects" / "01" / ".tmp-x"));
}

// On a drive run of many small files each write call costs about as much as the bytes it carries: an object
// of one chunk (its head, its one record and its sealed slot) goes to the drive in a single write, and reads
// back whole.
TEST(DriveObjectWriter, AnObjectOfOneChunkIsWrittenInOneCall) {
    // An empty result means the kernel gives no per-thread counts, so there is nothing to measure.
    if (!ioCallsSoFar(IoScope::thisThread)) {
        GTEST_SKIP() << "this kernel counts no read and write calls";
    }
    auto builder = [](const std::string& checksum, std::int64_t length) {
        return LocalFormat::Metadata{"~/a", length, 1, 2, checksum};
    };
    {
        // The first object of a process also sets up the crypto library, which writes on its own.
        TempDir dir;
        writeBytes(dir / "source", toBytes("abc"));
        // A warm-up object whose library setup writes are left out of the counts below.
        LocalFormat::writeObject(dir / "source", dir / ".tmp-first", objectID, driveTestKey(), builder);
    }
    // Empty, small, mid-sized and exactly one full chunk: all are one-record objects.
    for (const std::size_t size : {std::size_t{0}, std::size_t{3000}, std::size_t{300 * 1024}, chunk}) {
        SCOPED_TRACE(size);
        TempDir dir;
        // Seeding by size gives each case different bytes.
        const Bytes content = patternBytes(size, static_cast<std::uint32_t>(size) + 1);
        writeBytes(dir / "source", content);
        const auto temporary = dir / (std::string(".tmp-") + objectID);
        const std::uint64_t before = ioCallsSoFar(IoScope::thisThread)->writes;
        const LocalFormat::WriteResult written =
            LocalFormat::writeObject(dir / "source", temporary, objectID, driveTestKey(), builder);
        // Head, record and slot all leave in exactly one write call.
        EXPECT_EQ(ioCallsSoFar(IoScope::thisThread)->writes - before, 1u);

        // The reported size is the size of the file on disk.
        EXPECT_EQ(written.objectSize, static_cast<std::int64_t>(std::filesystem::file_size(temporary)));
        const auto object = dir / (std::string(objectID) + ".olo");
        std::filesystem::rename(temporary, object);
        LocalFormat::restoreObject(object, dir / "back", driveTestKey());
        EXPECT_EQ(readBytes(dir / "back"), content);
    }
}

TEST(DriveObjectWriter, ReplacesAStaleTemporaryFile) {
    TempDir dir;
    const auto key = driveTestKey();
    const auto temporary = dir / (std::string(".tmp-") + objectID);
    // A stale 10 MiB temporary; afterwards the file is 4108 + 3 + 28 = 4139 bytes, so the old
    // content is truncated, not left as a tail.
    writeBytes(temporary, patternBytes(10 * 1024 * 1024));
    writeBytes(dir / "source", toBytes("new"));
    LocalFormat::writeObject(dir / "source", temporary, objectID, key,
                             [](const std::string& checksum, std::int64_t size) {
                                 return LocalFormat::Metadata{"~/a", size, 1, 2, checksum};
                             });
    EXPECT_EQ(std::filesystem::file_size(temporary), 4108u + 3 + 28);
}

TEST(DriveObjectWriter, CancellationStopsBetweenChunks) {
    TempDir dir;
    writeBytes(dir / "source", patternBytes(chunk + 1));
    CancelSource source;
    int chunks = 0;
    // chunk + 1 bytes make two records; the meter stops the source after the first, and the writer
    // checks the token before the second, throwing CancelledError.
    EXPECT_THROW(LocalFormat::writeObject(
                     dir / "source", dir / ".tmp-c", objectID, driveTestKey(),
                     [](const std::string& checksum, std::int64_t size) {
                         return LocalFormat::Metadata{"~/a", size, 1, 2, checksum};
                     },
                     [&](std::uint64_t) {
                         ++chunks;
                         source.request_stop();
                     },
                     source.get_token()),
                 CancelledError);
    // The meter ran once, so the second record was never written.
    EXPECT_EQ(chunks, 1);
}

} // namespace
} // namespace keldra::test
