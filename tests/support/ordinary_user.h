#pragma once
// A piece of a test played as an ordinary user, so that permissions count: in a child that
// gives up root and its groups first when the test has them.
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

inline constexpr uid_t kOrdinaryUser = 65534;

// Runs play in the child and gives back what it returned: gtest's checks do not cross the
// fork. A child that could not become the user or failed gives "the child failed: <status>".
inline std::string AsOrdinaryUser(const std::function<std::string()>& play)
{
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kOrdinaryUser) != 0 || setuid(kOrdinaryUser) != 0))
            _exit(10);
        std::string report = play();
        for (size_t at = 0; at < report.size();) {
            ssize_t n = write(out[1], report.data() + at, report.size() - at);
            if (n <= 0)
                _exit(11);
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(out[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed: " + std::to_string(status);
    return report;
}

// The whole test process (every thread, and every process it starts) plays the ordinary
// user while this lives, when the test is root: for a test that drives the program's own
// worker and event loop, which a forked child could not. Root is kept only as the saved
// id, to be taken back at the end. Files the program must use are the test's to hand over.
class OrdinaryUserWhileAlive {
public:
    OrdinaryUserWhileAlive()
    {
        if (geteuid() != 0)
            return;
        int n = getgroups(0, nullptr);
        m_groups.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (n > 0 && getgroups(n, m_groups.data()) != n)
            m_groups.clear();
        m_playing = setgroups(0, nullptr) == 0 && setresgid(kOrdinaryUser, kOrdinaryUser, 0) == 0 &&
                    setresuid(kOrdinaryUser, kOrdinaryUser, 0) == 0;
    }
    ~OrdinaryUserWhileAlive()
    {
        if (!m_playing)
            return;
        if (setresuid(0, 0, 0) == 0 && setresgid(0, 0, 0) == 0)
            setgroups(m_groups.size(), m_groups.data());
    }
    OrdinaryUserWhileAlive(const OrdinaryUserWhileAlive&) = delete;
    OrdinaryUserWhileAlive& operator=(const OrdinaryUserWhileAlive&) = delete;

    // Whether permissions now count: the user was taken, or the test is not root.
    bool Ordinary() const { return m_playing || geteuid() != 0; }

private:
    std::vector<gid_t> m_groups;
    bool m_playing = false;
};
