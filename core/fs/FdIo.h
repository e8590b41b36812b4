#pragma once

#include <cstddef>

namespace keldra {

// read(2) and write(2) until done: short transfers are continued and EINTR retried.

// Reads until `size` bytes or end of file; returns how many arrived. On failure returns what arrived and
// sets `error` to the errno value (0 otherwise). A caller that knows the file's size (`endAt`, what was left
// of a regular file when it was opened) spares the read that would find the end: a regular file comes short
// only at its end, so a short read that has brought `endAt` bytes ends the reading.
std::size_t readFully(int fd, void* data, std::size_t size, int& error,
                      std::size_t endAt = static_cast<std::size_t>(-1));

// Writes all `size` bytes; 0 on success, else the errno value.
int writeFully(int fd, const void* data, std::size_t size);

} // namespace keldra
