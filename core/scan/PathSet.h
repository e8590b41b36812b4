#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace keldra {

// A set of stored paths that holds each folder once and each name as its bytes alone: a run over a million
// small files keeps one entry per file, so an entry costs about its name's length rather than a string of
// the whole path with a node of a hash table around it.
class PathSet {
public:
    // True when the path was not in the set yet.
    bool insert(std::string_view path);
    bool contains(std::string_view path) const;
    std::size_t size() const { return count_; }

private:
    struct Split {
        std::string_view folder;
        std::string_view name;
    };
    static Split split(std::string_view path);
    static std::size_t hashOf(std::uint32_t folder, std::string_view name);
    std::uint32_t folderID(std::string_view folder);
    std::optional<std::uint32_t> knownFolderID(std::string_view folder) const;
    // The slot that holds the entry, or the empty slot where it belongs.
    std::size_t findSlot(std::uint32_t folder, std::string_view name, std::size_t hash) const;
    std::uint32_t folderAt(std::uint32_t entry) const;
    std::string_view nameAt(std::uint32_t entry) const;
    std::uint32_t store(std::uint32_t folder, std::string_view name);
    void grow();

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> folders_;
    // The folder the last insertion named: a scan names a folder's files one after another.
    std::string lastFolder_;
    std::uint32_t lastFolderID_ = 0;
    bool hasLastFolder_ = false;
    // Entries (folder identifier, name length, name bytes) in blocks that never move once filled, so the
    // set grows without copying what it holds; an entry is found by its block and its offset in it.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t blockSize_ = 0;
    static constexpr std::uint32_t emptySlot = 0xFFFFFFFF;
    // Open addressing: each slot holds an entry's position, or emptySlot.
    std::vector<std::uint32_t> slots_;
    std::size_t count_ = 0;
};

} // namespace keldra
