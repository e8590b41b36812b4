/*
 * Packs each identifier of exactly 32 lowercase hexadecimal digits into two 64-bit words and keeps
 * it in an open-addressing table with linear probing over a power-of-two slot count; any other
 * text goes to a plain set of strings. An erase leaves a tombstone in its slot, so probes for
 * other keys still pass it. Insert counts full and erased slots together and rebuilds the table
 * once they would pass seven tenths of the slots.
 */
#include "drive/run/ObjectIDSet.h"

namespace keldra {

namespace {

constexpr std::size_t notFound = static_cast<std::size_t>(-1);

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

ObjectIDSet::ObjectIDSet(std::initializer_list<std::string_view> ids) {
    for (const std::string_view id : ids) {
        insert(id);
    }
}

// Only the drive's own spelling (32 lowercase digits) is packed: "ABC…" and "abc…" stay different texts.
bool ObjectIDSet::keyOf(std::string_view id, Key& key) {
    if (id.size() != 32) {
        return false;
    }
    key = {0, 0};
    for (std::size_t i = 0; i < id.size(); ++i) {
        const int value = hexValue(id[i]);
        if (value < 0) {
            return false;
        }
        // Digits 0-15 fill key[0] and digits 16-31 fill key[1], four bits each, so thirty-one '0'
        // digits followed by 'a' give {0, 10}.
        key[i / 16] = (key[i / 16] << 4) | static_cast<std::uint64_t>(value);
    }
    return true;
}

std::size_t ObjectIDSet::hashOf(const Key& key) {
    // The identifiers are random, but a drive's names are not to be trusted: mix both halves.
    std::uint64_t hash = key[0] * 0x9E3779B97F4A7C15ULL ^ (key[1] + 0x632BE59BD9B4E019ULL + (key[0] >> 17));
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

std::size_t ObjectIDSet::find(const Key& key) const {
    // With no insert yet there is no table, and slots_.size() - 1 would wrap around.
    if (slots_.empty()) {
        return notFound;
    }
    const std::size_t mask = slots_.size() - 1;
    // The loop always ends: insert keeps at most seven tenths of the slots used, so an empty slot
    // is always reached.
    for (std::size_t slot = hashOf(key) & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == Slot::empty) {
            return notFound;
        }
        if (slots_[slot] == Slot::full && keys_[slot] == key) {
            return slot;
        }
    }
}

void ObjectIDSet::rehash(std::size_t slots) {
    // After the two swaps, these vectors hold the old table and the members hold the fresh, empty
    // one; tombstones are not carried over, so used_ equals count_.
    std::vector<Key> oldKeys(slots);
    std::vector<Slot> oldSlots(slots, Slot::empty);
    oldKeys.swap(keys_);
    oldSlots.swap(slots_);
    used_ = count_;
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < oldSlots.size(); ++i) {
        if (oldSlots[i] != Slot::full) {
            continue;
        }
        std::size_t slot = hashOf(oldKeys[i]) & mask;
        while (slots_[slot] != Slot::empty) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = Slot::full;
        keys_[slot] = oldKeys[i];
    }
}

bool ObjectIDSet::insert(std::string_view id) {
    Key key;
    if (!keyOf(id, key)) {
        return others_.emplace(id).second;
    }
    if (find(key) != notFound) {
        return false;
    }
    // At most seven tenths of the slots in use; a table full of erased slots is rebuilt at its size.
    if ((used_ + 1) * 10 > slots_.size() * 7) {
        std::size_t slots = std::max<std::size_t>(slots_.size(), 16);
        // Sizes the rebuild for live keys only. With 16 slots, the 12th key triggers it (120 >
        // 112), and 12 live keys fit in 32 slots at up to one half (120 ≤ 160).
        while ((count_ + 1) * 10 > slots * 5) {
            slots *= 2;
        }
        rehash(slots);
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hashOf(key) & mask;
    while (slots_[slot] == Slot::full) {
        slot = (slot + 1) & mask;
    }
    // Reusing an erased slot does not raise used_, because that slot was already counted.
    used_ += slots_[slot] == Slot::empty ? 1 : 0;
    slots_[slot] = Slot::full;
    keys_[slot] = key;
    ++count_;
    return true;
}

bool ObjectIDSet::contains(std::string_view id) const {
    Key key;
    if (!keyOf(id, key)) {
        return others_.contains(std::string(id));
    }
    return find(key) != notFound;
}

std::size_t ObjectIDSet::erase(std::string_view id) {
    Key key;
    if (!keyOf(id, key)) {
        return others_.erase(std::string(id));
    }
    const std::size_t slot = find(key);
    if (slot == notFound) {
        return 0;
    }
    // Marked erased, not empty, so probe chains that run through this slot still reach the keys
    // beyond it.
    slots_[slot] = Slot::erased;
    --count_;
    return 1;
}

} // namespace keldra
