#pragma once
// A display of the process's own: a private Xvfb, so that no other test's windows, pointer
// or keyboard focus get in the way and no other program's clients count against it. It
// lives as long as the object, and dies with the process if that is killed.
#include <string>
#include <sys/types.h>

class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::string& screen = "1280x1024x24");
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty when the server did not start (Error() says why).
    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }

private:
    pid_t m_server = -1;
    std::string m_name;
    std::string m_error;
};
