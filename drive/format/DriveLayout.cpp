/*
 * Builds the on-drive paths of device folders and objects, creates and checks folders so that no
 * level of a backup's tree is a symbolic link or a file, and makes and recognises object
 * identifiers. The path builders only join names and touch nothing on disk. makePlainFolder and
 * checkPlainFolders look at each entry with lstat, so a link is seen as itself and not as where it
 * leads.
 */
#include "drive/format/DriveLayout.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <openssl/rand.h>
#include <stdexcept>
#include <sys/stat.h>

namespace keldra::LocalFormat {

std::filesystem::path deviceFolder(const std::filesystem::path& backupRoot, std::string_view deviceID) {
    return backupRoot / devicesFolderName / deviceID;
}

std::filesystem::path objectFanoutFolder(const std::filesystem::path& deviceFolder,
                                         std::string_view objectID) {
    // Fans objects out by their first two characters, so an identifier starting "3f" lives in
    // objects/3f.
    return deviceFolder / objectsFolderName / objectID.substr(0, 2);
}

std::filesystem::path objectPath(const std::filesystem::path& deviceFolder, std::string_view objectID) {
    return objectFanoutFolder(deviceFolder, objectID) /
           (std::string(objectID) + std::string(objectExtension));
}

std::filesystem::path temporaryObjectPath(const std::filesystem::path& deviceFolder,
                                          std::string_view objectID) {
    // The dot prefix and the missing .olo extension set this name apart from objectPath's name in
    // the same fan-out folder.
    return objectFanoutFolder(deviceFolder, objectID) /
           (std::string(temporaryObjectPrefix) + std::string(objectID));
}

namespace {

// None when the entry itself (a link not followed) is a folder; ENOTDIR or the error of looking otherwise.
std::error_code plainFolderProblem(const std::filesystem::path& path) {
    struct stat status {};
    // lstat, not stat: a link to a folder reports as a link and so fails S_ISDIR below.
    if (::lstat(path.c_str(), &status) != 0) {
        return {errno, std::generic_category()};
    }
    if (!S_ISDIR(status.st_mode)) {
        return {ENOTDIR, std::generic_category()};
    }
    return {};
}

} // namespace

std::error_code makePlainFolder(const std::filesystem::path& path) {
    // EEXIST is let through so an existing entry can be accepted, and the check that follows
    // decides whether it is a real folder. The mode applies only to a folder made here.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        return {errno, std::generic_category()};
    }
    return plainFolderProblem(path);
}

std::error_code checkPlainFolders(const std::filesystem::path& root, const std::filesystem::path& folder) {
    // Example: root /mnt/d and folder /mnt/d/devices/abc give devices/abc, so /mnt/d/devices and
    // then /mnt/d/devices/abc are checked, but never the root itself.
    const std::filesystem::path relative = folder.lexically_relative(root);
    // The result is empty when the two paths cannot be related, such as one relative and one
    // absolute. A leading ".." means the folder lies outside root. A folder equal to root gives
    // ".", which the loop skips, so it succeeds with nothing checked.
    if (relative.empty() || *relative.begin() == "..") {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::filesystem::path level = root;
    for (const auto& part : relative) {
        if (part == ".") {
            continue;
        }
        level /= part;
        // Stops at the first level that is missing, a link or not a folder, so no deeper level is
        // looked at through a bad one.
        if (const std::error_code problem = plainFolderProblem(level)) {
            return problem;
        }
    }
    return {};
}

std::string makeObjectID() {
    return makeObjectIDs(1).front();
}

std::vector<std::string> makeObjectIDs(std::size_t count) {
    constexpr std::size_t idBytes = 16;
    // Allots 16 random bytes per identifier, all drawn in one call. A count of zero leaves this
    // empty, skips the draw and returns no identifiers.
    std::vector<unsigned char> random(count * idBytes);
    // RAND_bytes takes an int length, so a draw larger than INT_MAX is refused rather than
    // narrowed.
    if (random.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("too many object identifiers at once");
    }
    if (count > 0 && RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        throw std::runtime_error("the system's random source failed");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::vector<std::string> ids;
    ids.reserve(count);
    for (std::size_t first = 0; first < random.size(); first += idBytes) {
        unsigned char* bytes = random.data() + first;
        // A version 4 UUID's bits, as makeObjectID's.
        bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
        // Byte 6's high nibble 4 makes the 13th hex digit always 4. Byte 8's top bits 10 make the
        // 17th digit one of 8, 9, a or b.
        bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
        std::string id(2 * idBytes, '0');
        // High nibble first: a byte 0x4f gives "4f", and 16 bytes give the 32 lowercase digits
        // isObjectID accepts.
        for (std::size_t i = 0; i < idBytes; ++i) {
            id[2 * i] = digits[bytes[i] >> 4];
            id[2 * i + 1] = digits[bytes[i] & 0x0F];
        }
        ids.push_back(std::move(id));
    }
    return ids;
}

} // namespace keldra::LocalFormat

namespace keldra::LocalFormat {

bool isObjectID(std::string_view text) {
    // Accepts only lowercase hex of exactly 32 characters. Uppercase is rejected, and the version
    // bits are not checked.
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace keldra::LocalFormat
