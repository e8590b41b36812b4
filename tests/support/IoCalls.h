#pragma once

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace keldra::test {

// The read and write system calls the kernel has counted for this thread, or for the whole process with
// every thread it has had (/proc/.../io): for tests that keep a path from making more calls than it should.
// None where the kernel keeps no such counts (built without task I/O accounting).
struct IoCalls {
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
};

enum class IoScope { thisThread, wholeProcess };

// Read with plain calls and parsed by hand: a stream's checks under the sanitizers make write calls of their
// own, which would count.
inline std::optional<IoCalls> ioCallsSoFar(IoScope scope) {
    IoCalls calls;
    char text[512] = {};
    const int fd =
        ::open(scope == IoScope::thisThread ? "/proc/thread-self/io" : "/proc/self/io", O_RDONLY | O_CLOEXEC);
    const ssize_t length = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) {
        ::close(fd);
    }
    const std::string_view all(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    const auto field = [&](std::string_view name, std::uint64_t& value) {
        const std::size_t at = all.find(name);
        if (at == std::string_view::npos) {
            return false;
        }
        value = std::strtoull(all.data() + at + name.size(), nullptr, 10);
        return true;
    };
    if (!field("syscr: ", calls.reads) || !field("syscw: ", calls.writes)) {
        return std::nullopt;
    }
    return calls;
}

} // namespace keldra::test
