/*
 * Runs one program as a child process and feeds it input through a pipe. runChild readies the
 * argument vector, the pipe and the output descriptor before it forks; the parent then writes the
 * input with writeAllTo, closes the pipe and waits. The caller is blocked until the child has
 * ended.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr char fixedPath[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
} // namespace

bool writeAllTo(int fd, const QByteArray& bytes)
{
    // A write may take only part: of 10 bytes with 4 taken, at becomes 4 and the next call asks
    // for 6. Empty input returns true without a write.
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t put = write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += put;
    }
    return true;
}

int runChild(const QByteArray& program, const QByteArrayList& arguments, const QByteArray& input, int outputFd)
{
    std::vector<QByteArray> owned{program};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the buffers of owned, so owned must not change between here and
    // execve.
    for (QByteArray& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    char* envp[] = {const_cast<char*>(fixedPath), nullptr};

    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int pipeEnds[2] = {-1, -1};
    if (null < 0 || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        if (null >= 0)
            close(null);
        return -1;
    }
    const int output = outputFd >= 0 ? outputFd : null;
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(pipeEnds[0], STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0)
            _exit(126);
        close_range(3, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        // A blocked signal mask survives execve, so it is emptied for the new program.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp);
        _exit(127);
    }
    close(pipeEnds[0]);
    close(null);
    if (child < 0) {
        close(pipeEnds[1]);
        return -1;
    }
    // A child that exits without reading its input must not end us by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    writeAllTo(pipeEnds[1], input);
    // Closing the write end gives the child its end of input; one that reads to the end would
    // otherwise wait forever, and waitpid with it.
    close(pipeEnds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child killed by SIGKILL (9) gives 137; 126 and 127 are the child's own exits above, when
    // dup2 or execve failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
