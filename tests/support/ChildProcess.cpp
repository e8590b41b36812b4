#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace keldra::test {

// Spawned, not forked by hand: the test process runs threads, and a child that allocates between fork and
// exec can wait forever on a lock another thread held at the fork (the sanitizer's allocator does).
pid_t startProgram(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int waitForChild(pid_t pid) {
    // A program that could not be started ends as one that could not be run, never by waiting on another.
    if (pid <= 0) {
        return W_EXITCODE(127, 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace keldra::test
