#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace keldra::test {

// Sets (or, with nullopt, removes) one environment variable for a scope and puts back what it was: the tests
// of a suite share their process, so a value a test sets must not reach the next one.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* existing = std::getenv(name_.c_str())) {
            saved_ = existing;
        }
        set(value);
    }
    ~ScopedEnv() { set(saved_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // A new value within the same scope; the one from before the scope still comes back at its end.
    void set(const std::optional<std::string>& value) const {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

} // namespace keldra::test
