#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/paths.h"

extern char** environ;

namespace {

// The report is a line or two: anything longer is not ours.
constexpr std::size_t REPORT_KEEP = 4096;

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Tells the parent why the child could not become the program, then ends it.
[[noreturn]] void FailChild(int errFd)
{
    int error = errno;
    if (write(errFd, &error, sizeof error) < 0) {
        // The parent then sees the child end without a result.
    }
    _exit(127);
}

// Between fork and exec only async-signal-safe calls: the parent may have other threads
// that held locks at the moment of the fork.
[[noreturn]] void ExecChild(const char* program, char* const* argv, char* const* envp, int inFd, int outFd,
                            int reportFd, int errFd, int workingFolder, const ChildLimits& limits, pid_t parent)
{
    // Above the descriptors the child is given, so that none of them replaces it; it
    // closes itself when the program starts.
    errFd = fcntl(errFd, F_DUPFD_CLOEXEC, CHILD_REPORT_FD + 1);
    if (errFd < 0)
        _exit(127);
    // A program that is killed takes its child along: an orphaned endless run would go on
    // for good. (The forking thread waits for the child, so it outlives it.)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        errno = ECHILD;
        FailChild(errFd);
    }
    if (workingFolder >= 0 && fchdir(workingFolder) != 0)
        FailChild(errFd);
    if (inFd < 0)
        inFd = open("/dev/null", O_RDONLY);
    if (inFd < 0 || dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(outFd, 2) < 0 ||
        dup2(reportFd, CHILD_REPORT_FD) < 0)
        FailChild(errFd);
    // Only the three streams and the report reach the child.
    close_range(CHILD_REPORT_FD + 1, static_cast<unsigned>(errFd - 1), 0);
    close_range(static_cast<unsigned>(errFd + 1), ~0U, 0);
    if (limits.addressSpaceBytes) {
        rlimit as{limits.addressSpaceBytes, limits.addressSpaceBytes};
        setrlimit(RLIMIT_AS, &as);
    }
    if (limits.fileSizeBytes) {
        rlimit fsize{limits.fileSizeBytes, limits.fileSizeBytes};
        setrlimit(RLIMIT_FSIZE, &fsize);
    }
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // A file at its size limit must end the child, not be ignored as the program may
    // ignore it; the child starts with no signal blocked.
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, envp);
    FailChild(errFd);
}

// The program's environment, with TMPDIR the working folder when the child has one of
// its own: its temporary files then stay in that folder.
std::vector<std::string> ChildEnvironment(bool ownWorkingFolder)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (ownWorkingFolder && std::strncmp(*e, "TMPDIR=", 7) == 0)
            continue;
        env.emplace_back(*e);
    }
    if (ownWorkingFolder)
        env.emplace_back("TMPDIR=.");
    return env;
}

} // namespace

ChildProcess::~ChildProcess()
{
    Kill();
    WaitForEnd();
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args, const ChildLimits& limits,
                         int workingFolder, ChildInput input)
{
    m_startError = 0;
    if (m_pid > 0) {
        m_startError = EBUSY;
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = ChildEnvironment(workingFolder >= 0);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The requests go through a socket, not a pipe: a send to a child that is gone then
    // fails instead of raising SIGPIPE in the program.
    int out[2] = {-1, -1}, report[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
        (input == ChildInput::FromParent && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)) {
        m_startError = errno;
        for (int fd : {out[0], out[1], report[0], report[1], err[0], err[1], in[0], in[1]})
            if (fd >= 0)
                close(fd);
        return false;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0)
        ExecChild(program.c_str(), argv.data(), envp.data(), in[1], out[1], report[1], err[1], workingFolder, limits,
                  parent);
    int forkError = errno;
    close(out[1]);
    close(report[1]);
    close(err[1]);
    if (in[1] >= 0)
        close(in[1]);
    // The error pipe closes when the program starts; before that the child tells why it
    // could not.
    int childError = 0;
    if (pid > 0) {
        ssize_t n;
        do
            n = read(err[0], &childError, sizeof childError);
        while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(sizeof childError))
            childError = 0;
        else
            waitpid(pid, nullptr, 0);
    }
    close(err[0]);
    if (pid < 0 || childError != 0) {
        m_startError = pid < 0 ? forkError : childError;
        close(out[0]);
        close(report[0]);
        if (in[0] >= 0)
            close(in[0]);
        return false;
    }
    m_pid = pid;
    m_outFd = out[0];
    m_reportFd = report[0];
    m_inputFd = in[0];
    m_report.clear();
    fcntl(m_outFd, F_SETFL, O_NONBLOCK);
    fcntl(m_reportFd, F_SETFL, O_NONBLOCK);
    m_reaped = false;
    m_exit = {};
    return true;
}

void ChildProcess::ReadAvailable(int& fd, std::string* into)
{
    char buf[16384];
    while (fd >= 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            if (into == &m_report) {
                if (m_report.size() < REPORT_KEEP)
                    m_report.append(buf, static_cast<std::size_t>(n));
            } else {
                into->append(buf, static_cast<std::size_t>(n));
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        CloseFd(fd); // end of file or a broken pipe: the child has let go of it
    }
}

bool ChildProcess::Poll(std::chrono::milliseconds wait)
{
    if (m_pid <= 0)
        return false;
    pollfd fds[2];
    int n = 0;
    for (int fd : {m_outFd, m_reportFd})
        if (fd >= 0)
            fds[n++] = pollfd{fd, POLLIN, 0};
    if (n > 0)
        poll(fds, static_cast<nfds_t>(n), static_cast<int>(wait.count()));
    else
        usleep(static_cast<useconds_t>(wait.count() * 1000));
    ReadAvailable(m_outFd, &m_output);
    ReadAvailable(m_reportFd, &m_report);

    if (!m_reaped) {
        int status = 0;
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_reaped = true;
            m_exit.exited = WIFEXITED(status);
            m_exit.code = m_exit.exited ? WEXITSTATUS(status) : 0;
            m_exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
    }
    if (!m_reaped)
        return true;
    // The child is gone: what it wrote is all in the pipes (a descendant keeping them open
    // is not waited for).
    ReadAvailable(m_outFd, &m_output);
    ReadAvailable(m_reportFd, &m_report);
    CloseAll();
    m_pid = -1;
    return false;
}

void ChildProcess::Kill()
{
    if (m_pid > 0 && !m_reaped)
        kill(m_pid, SIGKILL);
}

void ChildProcess::WaitForEnd()
{
    // A child that has let go of its pipes is ending: it is looked at often, so that a
    // caller waiting for it after every document does not wait a whole interval for it.
    while (Poll(std::chrono::milliseconds(m_outFd < 0 && m_reportFd < 0 ? 1 : 50))) {
    }
}

bool ChildProcess::Send(const std::string& text)
{
    std::size_t sent = 0;
    while (m_inputFd >= 0 && sent < text.size()) {
        ssize_t n = send(m_inputFd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            return false;
    }
    return m_inputFd >= 0;
}

std::string ChildProcess::TakeReport()
{
    std::string report;
    report.swap(m_report);
    return report;
}

std::string ChildProcess::TakeOutput()
{
    std::string out;
    out.swap(m_output);
    return out;
}

void ChildProcess::CloseAll()
{
    CloseFd(m_outFd);
    CloseFd(m_reportFd);
    CloseFd(m_inputFd);
}

std::string ProgramBesideExecutable(const std::string& fileName)
{
    return ExecutableDir() + fileName;
}

std::string ProgramProblem(const std::string& program)
{
    struct stat st;
    if (stat(program.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return std::strerror(EACCES);
    if (access(program.c_str(), X_OK) != 0)
        return std::strerror(errno);
    return {};
}
