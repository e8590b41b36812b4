#include "drive/run/ObjectIDSet.h"

#include <cctype>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace keldra {
namespace {

// Against a plain set of strings, through inserts, erasures and lookups in random order: identifiers that
// differ in one digit or only in case, texts one digit too short or long, and enough of them that the
// table grows and is rebuilt over its erased slots many times.
TEST(ObjectIDSet, AnswersAsASetOfStringsDoes) {
    std::mt19937_64 random(54);
    const auto hexID = [&] {
        static constexpr char digits[] = "0123456789abcdef";
        std::string id(32, '0');
        for (char& c : id) {
            c = digits[random() % 16];
        }
        return id;
    };
    std::vector<std::string> pool;
    for (int i = 0; i < 20000; ++i) {
        std::string id = hexID();
        pool.push_back(id);
        switch (i % 10) {
        case 0: { // one digit apart
            std::string near = id;
            near[31] = near[31] == '0' ? '1' : '0';
            pool.push_back(near);
            break;
        }
        case 1: { // the same digits in capitals: another text
            std::string upper = id;
            for (char& c : upper) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            pool.push_back(upper);
            break;
        }
        case 2:
            pool.push_back(id.substr(1));
            pool.push_back(id + "0");
            break;
        case 3:
            pool.push_back(id.substr(0, 31) + "g");
            break;
        default:
            break;
        }
    }
    pool.push_back(std::string(32, '0'));
    pool.push_back("");

    ObjectIDSet set;
    std::set<std::string> plain;
    for (int step = 0; step < 300000; ++step) {
        const std::string& id = pool[random() % pool.size()];
        switch (random() % 4) {
        case 0:
        case 1:
            ASSERT_EQ(set.insert(id), plain.insert(id).second) << id;
            break;
        case 2:
            ASSERT_EQ(set.erase(id), plain.erase(id)) << id;
            break;
        default:
            ASSERT_EQ(set.contains(id), plain.contains(id)) << id;
            break;
        }
        ASSERT_EQ(set.size(), plain.size());
    }
    for (const std::string& id : pool) {
        ASSERT_EQ(set.contains(id), plain.contains(id)) << id;
    }
    // Everything erased, then put back: the table serves anew over its erased slots.
    for (const std::string& id : pool) {
        set.erase(id);
    }
    EXPECT_TRUE(set.empty());
    for (const std::string& id : pool) {
        EXPECT_FALSE(set.contains(id)) << id;
    }
    set.insert(pool.begin(), pool.end());
    const std::set<std::string> all(pool.begin(), pool.end());
    EXPECT_EQ(set.size(), all.size());
    for (const std::string& id : pool) {
        ASSERT_TRUE(set.contains(id)) << id;
    }
}

} // namespace
} // namespace keldra
