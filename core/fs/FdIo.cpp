/*
 * Loops read(2) and write(2) until the whole buffer has moved, retrying EINTR and continuing after
 * short transfers.
 */
#include "core/fs/FdIo.h"

#include <cerrno>
#include <unistd.h>

namespace keldra {

std::size_t readFully(int fd, void* data, std::size_t size, int& error, std::size_t endAt) {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    error = 0;
    while (done < size) {
        const ssize_t count = ::read(fd, bytes + done, size - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        // Zero bytes means end of file: the caller gets fewer than size bytes with error 0.
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
        // With endAt 100 and size 4096, a read that brings 100 bytes stops here, without a further
        // read that would return 0.
        if (done < size && done == endAt) {
            break;
        }
    }
    return done;
}

int writeFully(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::write(fd, bytes + done, size - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(count);
    }
    return 0;
}

} // namespace keldra
