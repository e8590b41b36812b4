/* Loaded into the keldra program by a test (LD_PRELOAD): every open of a drive object (a name ending in
 * ".olo") waits KELDRA_SLOW_OBJECTS_MS milliseconds first and is noted, one name a line, in the file
 * KELDRA_SLOW_OBJECTS_LOG. A drive of a few hundred objects then lists for seconds, and the test sees from
 * outside the program which objects were read, and how often. Every object being written (its temporary
 * file, a name starting ".tmp-") waits KELDRA_SLOW_WRITES_MS milliseconds as it is created: a copy of a
 * thousand small files then lasts tens of seconds. */
#define _GNU_SOURCE
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static const char* baseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static void waitMilliseconds(const char* milliseconds) {
    if (!milliseconds) {
        return;
    }
    const long ms = atol(milliseconds);
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, NULL);
}

static void noteObject(const char* path) {
    const char* name = baseName(path);
    const size_t length = strlen(name);
    if (strncmp(name, ".tmp-", 5) == 0) {
        waitMilliseconds(getenv("KELDRA_SLOW_WRITES_MS"));
        return;
    }
    if (length < 4 || strcmp(name + length - 4, ".olo") != 0) {
        return;
    }
    waitMilliseconds(getenv("KELDRA_SLOW_OBJECTS_MS"));
    const char* log = getenv("KELDRA_SLOW_OBJECTS_LOG");
    if (!log) {
        return;
    }
    char line[512];
    if (length + 1 >= sizeof line) {
        return;
    }
    memcpy(line, name, length);
    line[length] = '\n';
    /* The system call itself, so this library does not meet its own open. */
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)write(fd, line, length + 1);
        close(fd);
    }
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

static mode_t modeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

#define INTERPOSE_OPEN(name)                                                                                 \
    int name(const char* path, int flags, ...) {                                                             \
        va_list args;                                                                                        \
        va_start(args, flags);                                                                               \
        const mode_t mode = modeOf(flags, args);                                                             \
        va_end(args);                                                                                        \
        static OpenFn real;                                                                                  \
        if (!real) {                                                                                         \
            void* symbol = dlsym(RTLD_NEXT, #name);                                                          \
            memcpy(&real, &symbol, sizeof real);                                                             \
        }                                                                                                    \
        noteObject(path);                                                                                    \
        return real(path, flags, mode);                                                                      \
    }

#define INTERPOSE_OPENAT(name)                                                                               \
    int name(int folder, const char* path, int flags, ...) {                                                 \
        va_list args;                                                                                        \
        va_start(args, flags);                                                                               \
        const mode_t mode = modeOf(flags, args);                                                             \
        va_end(args);                                                                                        \
        static OpenAtFn real;                                                                                \
        if (!real) {                                                                                         \
            void* symbol = dlsym(RTLD_NEXT, #name);                                                          \
            memcpy(&real, &symbol, sizeof real);                                                             \
        }                                                                                                    \
        noteObject(path);                                                                                    \
        return real(folder, path, flags, mode);                                                              \
    }

INTERPOSE_OPEN(open)
INTERPOSE_OPEN(open64)
INTERPOSE_OPENAT(openat)
INTERPOSE_OPENAT(openat64)
