#include "private_display.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// What the server printed, kept in an unnamed file: a pipe nobody reads while the server
// runs would stop it once full.
int UnnamedFile()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xvfb-XXXXXX";
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(pattern.c_str());
    return fd;
}

std::string Contents(int fd)
{
    std::string text;
    char buf[512];
    for (off_t at = 0;;) {
        ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return text;
}
}

PrivateDisplay::PrivateDisplay(const std::string& screen)
{
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0) {
        m_error = std::strerror(errno);
        return;
    }
    int log = UnnamedFile();
    // -displayfd: the server takes the first display number no other server holds (it
    // binds the socket, so two starting at once never pick the same) and writes it there
    // once it accepts clients. -noreset: the last client leaving must not restart it. No
    // GLX: nothing here draws with OpenGL, and setting it up is half the server's start.
    std::string fd = std::to_string(number[1]);
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd,  "-screen",   "0",  screen,
                                     "-nolisten",     "tcp",        "-noreset", "-extension", "GLX"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();
    m_server = fork();
    if (m_server == 0) {
        // Only async-signal-safe calls here: the test may have threads already.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        fcntl(number[1], F_SETFD, 0);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(number[1]);
    if (m_server < 0) {
        m_error = std::string("fork: ") + std::strerror(errno);
    } else {
        // Until the number comes or the server ends (end of file): however long a loaded
        // machine takes to start it, no deadline of our own.
        std::string text;
        char buf[16];
        for (ssize_t n; text.find('\n') == std::string::npos;) {
            n = read(number[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buf, static_cast<size_t>(n));
        }
        if (text.find('\n') != std::string::npos)
            m_name = ":" + text.substr(0, text.find('\n'));
        else
            m_error = "Xvfb ended before it accepted clients: " + (log >= 0 ? Contents(log) : std::string());
    }
    close(number[0]);
    if (log >= 0)
        close(log);
}

PrivateDisplay::~PrivateDisplay()
{
    if (m_server <= 0)
        return;
    kill(m_server, SIGTERM);
    while (waitpid(m_server, nullptr, 0) < 0 && errno == EINTR) {
    }
}
