#pragma once

#include <dlfcn.h>

namespace keldra::test {

// The C library's own definition of a function a test program interposes (its own definition comes first for
// every caller in the process), to call on to.
template <class Function> Function realFunction(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace keldra::test
