#pragma once
// A name for a file that a program taking only UTF-8 file names can open. Ghostscript drops
// the bytes of a name that are not valid UTF-8 (a Latin-1 "é" is a legal name here), so
// such a file is handed over as its open descriptor's name under /dev/fd, which also keeps
// to the very file that was opened. A valid UTF-8 name is used as it is.
#include <string>

class Utf8FileName {
public:
    explicit Utf8FileName(const std::string& path);
    ~Utf8FileName();
    Utf8FileName(const Utf8FileName&) = delete;
    Utf8FileName& operator=(const Utf8FileName&) = delete;

    // Valid while this object lives. The path itself when the file cannot be opened.
    const std::string& Name() const { return m_name; }

private:
    int m_fd = -1;
    std::string m_name;
};
