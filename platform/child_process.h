#pragma once
// A program of our own run as a child process, so that work the program cannot interrupt
// from inside (a library call that never returns) can still be ended, limited and
// survived: the child can be killed at any moment, resource limits bound its memory and
// the size of every file it writes, and a crash ends only the child. What it writes to
// its standard output and error comes back through a pipe, and a short report through a
// second pipe on its descriptor 3. A child that works on requests gets them on its
// standard input from the program and answers each on descriptor 3.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct ChildLimits {
    std::uint64_t addressSpaceBytes = 0; // largest address space; 0 keeps the program's limit
    std::uint64_t fileSizeBytes = 0;     // largest file it may write; 0 keeps the program's limit
};

// How a child ended.
struct ChildExit {
    bool exited = false;  // it returned from main or called exit: code holds the status
    int code = 0;
    int signal = 0;       // the signal that ended it (SIGXFSZ: a file reached its size limit)
};

// The report descriptor the child writes its report to.
inline constexpr int CHILD_REPORT_FD = 3;

// What the child reads on its standard input.
enum class ChildInput {
    Nothing,    // /dev/null
    FromParent, // what the program sends with Send
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is killed and reaped: none is ever left behind.
    ~ChildProcess();

    // Starts program with args as its argument vector after the program name, bytes as
    // they are, standard input as input says. With workingFolder (an open folder) the
    // child works in that folder and its TMPDIR is that folder too, so that names
    // relative to it never depend on the bytes of the folder's path. False when it could
    // not be started: StartError() then tells why.
    bool Start(const std::string& program, const std::vector<std::string>& args, const ChildLimits& limits,
               int workingFolder = -1, ChildInput input = ChildInput::Nothing);
    // The errno of the last Start that failed (the program missing or not executable, no
    // process to be had); 0 after one that started.
    int StartError() const { return m_startError; }
    // Gathers what the child wrote, waiting up to wait for something to happen. False once
    // the child has ended and everything it wrote has been read.
    bool Poll(std::chrono::milliseconds wait);
    // Ends the child at once (it cannot refuse); Poll then reports its end.
    void Kill();
    // Waits for the end (after Kill: at once).
    void WaitForEnd();

    // Hands text to the child's standard input (ChildInput::FromParent), waiting while the
    // child has not read what came before. False when the child no longer reads it.
    bool Send(const std::string& text);

    // Everything read from its output since the last TakeOutput.
    std::string TakeOutput();
    // The report read since the last TakeReport (at most a few KB are kept unread).
    const std::string& Report() const { return m_report; }
    std::string TakeReport();
    const ChildExit& Exit() const { return m_exit; }

private:
    void ReadAvailable(int& fd, std::string* into);
    void CloseAll();

    int m_pid = -1;
    int m_startError = 0;
    int m_outFd = -1;
    int m_reportFd = -1;
    int m_inputFd = -1;
    bool m_reaped = false;
    std::string m_output;
    std::string m_report;
    ChildExit m_exit;
};

// A program that travels beside the executable (the Ghostscript runner).
std::string ProgramBesideExecutable(const std::string& fileName);
// Why program could not be started: "" when it is an executable file, else the system's
// reason ("No such file or directory", "Permission denied", ...).
std::string ProgramProblem(const std::string& program);
