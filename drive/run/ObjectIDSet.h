#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace keldra {

// The object identifiers a drive run knows to be on the drive: one for each file backed up there, so a
// million-file drive holds a million of them. Each identifier (32 hexadecimal digits) is kept as its 16
// bytes in one flat table, about a fifth of a string in a node of a hash table; any other text is kept
// as it is, so the set answers for every text exactly as a set of strings would.
class ObjectIDSet {
public:
    ObjectIDSet() = default;
    ObjectIDSet(std::initializer_list<std::string_view> ids);

    // True when the text was not in the set yet.
    bool insert(std::string_view id);
    template <class Iterator> void insert(Iterator first, Iterator last) {
        for (; first != last; ++first) {
            insert(*first);
        }
    }
    bool contains(std::string_view id) const;
    // How many were removed: 1 or 0.
    std::size_t erase(std::string_view id);
    std::size_t size() const { return count_ + others_.size(); }
    bool empty() const { return size() == 0; }

private:
    using Key = std::array<std::uint64_t, 2>;
    enum class Slot : std::uint8_t { empty, full, erased };
    static bool keyOf(std::string_view id, Key& key);
    static std::size_t hashOf(const Key& key);
    // The slot that holds the key, or none.
    std::size_t find(const Key& key) const;
    void rehash(std::size_t slots);

    std::vector<Key> keys_;
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    // Full and erased slots: an erased slot still lengthens the probes until the table is rebuilt.
    std::size_t used_ = 0;
    std::unordered_set<std::string> others_;
};

} // namespace keldra
