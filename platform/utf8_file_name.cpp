#include "platform/utf8_file_name.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/byte_text.h"

Utf8FileName::Utf8FileName(const std::string& path)
    : m_name(path)
{
    if (ReadableUtf8(path) == path)
        return;
    // Not closed on exec: a child process reading the file inherits the descriptor.
    m_fd = ::open(path.c_str(), O_RDONLY);
    if (m_fd >= 0)
        m_name = "/dev/fd/" + std::to_string(m_fd);
}

Utf8FileName::~Utf8FileName()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
