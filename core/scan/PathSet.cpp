/*
 * Holds a set of paths by splitting each at its last slash into a folder, interned once in
 * `folders_` under a number given in order of first sight, and a name, written after that number
 * and a length into append-only blocks. An open-addressing table of 32-bit entry positions, probed
 * linearly, finds an entry by hashing the folder number with the name. `insert` grows the table
 * before it passes seven tenths full, and `grow` re-places positions without moving any entry.
 * `contains` looks a folder up without adding it.
 */
#include "core/scan/PathSet.h"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace keldra {

namespace {

// Entries are placed in blocks of this size (a longer one gets a block of its own) and positioned by
// block number and offset: 12 bits and 20 bits of one 32-bit value.
constexpr std::size_t offsetBits = 20;
// One MiB per block; the 12 bits left over allow 4096 blocks.
constexpr std::size_t blockBytes = std::size_t{1} << offsetBits;
constexpr std::size_t maxBlocks = std::size_t{1} << (32 - offsetBits);
// A name shorter than this has its length in one byte; a longer one has this byte, then four.
constexpr unsigned char longName = 0xFF;

// Four bytes of folder number plus the length: a 10-byte name needs 5 + 10 = 15 bytes, a 300-byte
// name 9 + 300.
std::size_t headerSize(std::size_t nameLength) {
    return sizeof(std::uint32_t) + (nameLength < longName ? 1 : 1 + sizeof(std::uint32_t));
}

} // namespace

// "/a/b.txt" gives folder "/a/" (slash kept) and name "b.txt"; a path with no slash is all name
// under the empty folder.
PathSet::Split PathSet::split(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {{}, path};
    }
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The folder number is mixed into the name's hash, so one name in many folders spreads over many
// slots.
std::size_t PathSet::hashOf(std::uint32_t folder, std::string_view name) {
    const std::size_t hash = std::hash<std::string_view>{}(name);
    return hash ^ (folder * std::size_t{0x9E3779B97F4A7C15ULL} + (hash << 6) + (hash >> 2));
}

// Consecutive paths of one folder skip the map through the cached last folder; a new folder's
// number is the map's size, so numbers run 0, 1, 2 in order of first sight.
std::uint32_t PathSet::folderID(std::string_view folder) {
    if (hasLastFolder_ && folder == lastFolder_) {
        return lastFolderID_;
    }
    std::uint32_t id = 0;
    if (const auto found = folders_.find(folder); found != folders_.end()) {
        id = found->second;
    } else {
        id = static_cast<std::uint32_t>(folders_.size());
        folders_.emplace(std::string(folder), id);
    }
    lastFolder_.assign(folder);
    lastFolderID_ = id;
    hasLastFolder_ = true;
    return id;
}

std::optional<std::uint32_t> PathSet::knownFolderID(std::string_view folder) const {
    const auto found = folders_.find(folder);
    if (found == folders_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Block number from the high bits, offset from the low 20; memcpy because an offset need not be
// aligned.
std::uint32_t PathSet::folderAt(std::uint32_t entry) const {
    std::uint32_t folder = 0;
    std::memcpy(&folder, blocks_[entry >> offsetBits].get() + (entry & (blockBytes - 1)), sizeof folder);
    return folder;
}

// A length byte of 0xFF means four length bytes follow; the view points into a block, which never
// moves while the set lives.
std::string_view PathSet::nameAt(std::uint32_t entry) const {
    const char* at = blocks_[entry >> offsetBits].get() + (entry & (blockBytes - 1)) + sizeof(std::uint32_t);
    std::size_t length = static_cast<unsigned char>(*at++);
    if (length == longName) {
        std::uint32_t longLength = 0;
        std::memcpy(&longLength, at, sizeof longLength);
        at += sizeof longLength;
        length = longLength;
    }
    return {at, length};
}

// The table's size is a power of two, so the mask wraps the probe; the loop ends because the load
// limit always leaves an empty slot. Needs a non-empty table.
std::size_t PathSet::findSlot(std::uint32_t folder, std::string_view name, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots_[slot];
        if (entry == emptySlot || (folderAt(entry) == folder && nameAt(entry) == name)) {
            return slot;
        }
    }
}

std::uint32_t PathSet::store(std::uint32_t folder, std::string_view name) {
    if (name.size() > UINT32_MAX) {
        throw std::length_error("a path name too long to hold");
    }
    const std::size_t header = headerSize(name.size());
    const std::size_t needed = header + name.size();
    // The rest of a block too full for this entry stays unused; a name longer than a block gets a
    // block sized to it.
    if (blocks_.empty() || blockUsed_ + needed > blockSize_) {
        if (blocks_.size() == maxBlocks) {
            throw std::length_error("too many paths to hold");
        }
        blockSize_ = std::max(blockBytes, needed);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    char* at = blocks_.back().get() + blockUsed_;
    std::memcpy(at, &folder, sizeof folder);
    at += sizeof folder;
    if (name.size() < longName) {
        *at++ = static_cast<char>(name.size());
    } else {
        *at++ = static_cast<char>(longName);
        const auto length = static_cast<std::uint32_t>(name.size());
        std::memcpy(at, &length, sizeof length);
        at += sizeof length;
    }
    std::memcpy(at, name.data(), name.size());
    // Taken before `blockUsed_` moves on: an entry at offset 15 of the second block is (1 << 20) |
    // 15.
    const auto entry = static_cast<std::uint32_t>(((blocks_.size() - 1) << offsetBits) | blockUsed_);
    blockUsed_ += needed;
    return entry;
}

void PathSet::grow() {
    // 16 slots at first, then twice as many; the old positions are re-placed into the new table,
    // and no name is copied.
    std::vector<std::uint32_t> old(slots_.empty() ? 16 : slots_.size() * 2, emptySlot);
    old.swap(slots_);
    for (const std::uint32_t entry : old) {
        if (entry != emptySlot) {
            const std::string_view name = nameAt(entry);
            const std::uint32_t folder = folderAt(entry);
            slots_[findSlot(folder, name, hashOf(folder, name))] = entry;
        }
    }
}

bool PathSet::insert(std::string_view path) {
    // Kept at most seven tenths full, so a probe meets an empty slot soon.
    if ((count_ + 1) * 10 > slots_.size() * 7) {
        grow();
    }
    const Split parts = split(path);
    const std::uint32_t folder = folderID(parts.folder);
    const std::size_t slot = findSlot(folder, parts.name, hashOf(folder, parts.name));
    // An occupied slot holds this very folder and name.
    if (slots_[slot] != emptySlot) {
        return false;
    }
    slots_[slot] = store(folder, parts.name);
    ++count_;
    return true;
}

bool PathSet::contains(std::string_view path) const {
    // `findSlot` needs slots, so an empty set answers here.
    if (slots_.empty()) {
        return false;
    }
    const Split parts = split(path);
    // An unknown folder means no entry, and no probe is made.
    const std::optional<std::uint32_t> folder = knownFolderID(parts.folder);
    return folder && slots_[findSlot(*folder, parts.name, hashOf(*folder, parts.name))] != emptySlot;
}

} // namespace keldra
