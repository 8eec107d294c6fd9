#include "platform/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_profileLock;

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view Trim(std::string_view s)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string> ReadLines(const char* path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Section name of a "[name]" line, or nothing.
bool SectionOf(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[')
        return false;
    auto close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = Trim(line.substr(1, close - 1));
    return true;
}

bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value)
{
    auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return !key.empty();
}

bool FindValue(const std::vector<std::string>& lines, const char* section, const char* key, std::string& out)
{
    bool inSection = false;
    for (const auto& line : lines) {
        std::string_view name, k, v;
        if (SectionOf(line, name)) {
            inSection = EqualNoCase(name, section);
            continue;
        }
        if (inSection && KeyOf(line, k, v) && EqualNoCase(k, key)) {
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            out.assign(v);
            return true;
        }
    }
    return false;
}

bool WriteLinesAtomically(const char* path, const std::vector<std::string>& lines)
{
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    for (const auto& line : lines)
        ok = ok && std::fprintf(f, "%s\r\n", line.c_str()) >= 0;
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool HasLineBreak(const char* s)
{
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

} // namespace

int ParseProfileInt(const std::string& text)
{
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    unsigned base = 10;
    if (s.size() >= 2 && s[0] == '0') {
        char p = static_cast<char>(std::tolower(static_cast<unsigned char>(s[1])));
        if (p == 'x') base = 16;
        else if (p == 'o') base = 8;
        else if (p == 'b') base = 2;
        if (base != 10)
            s.remove_prefix(2);
    }
    std::uint32_t value = 0;
    for (char c : s) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        if (digit >= base)
            break;
        value = value * base + digit; // wraps as the 32-bit original does
    }
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int nDefault, const char* path)
{
    std::string value;
    {
        std::lock_guard<std::mutex> lock(g_profileLock);
        if (!FindValue(ReadLines(path), section, key, value))
            return static_cast<UINT>(nDefault);
    }
    if (value.empty())
        return static_cast<UINT>(nDefault);
    return static_cast<UINT>(ParseProfileInt(value));
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* szDefault,
                               char* buffer, DWORD size, const char* path)
{
    if (!buffer || size == 0)
        return 0;
    std::string value;
    bool found;
    {
        std::lock_guard<std::mutex> lock(g_profileLock);
        found = FindValue(ReadLines(path), section, key, value);
    }
    if (!found)
        value = std::string(Trim(szDefault ? szDefault : ""));
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path)
{
    if (!section || !key || !path || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        return FALSE;
    std::lock_guard<std::mutex> lock(g_profileLock);
    std::vector<std::string> lines = ReadLines(path);

    bool inSection = false, sawSection = false, done = false;
    size_t insertAt = lines.size();
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string_view name, k, v;
        if (SectionOf(lines[i], name)) {
            if (inSection)
                break; // insert after the section's last non-blank line

            inSection = EqualNoCase(name, section);
            if (inSection) {
                sawSection = true;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (KeyOf(lines[i], k, v) && EqualNoCase(k, key)) {
            if (value)
                lines[i] = std::string(key) + "=" + value;
            else
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            done = true;
        } else if (!Trim(lines[i]).empty()) {
            insertAt = i + 1;
        }
    }
    if (!done && value) {
        if (!sawSection) {
            lines.push_back("[" + std::string(section) + "]");
            insertAt = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::string(key) + "=" + value);
    }
    return WriteLinesAtomically(path, lines) ? TRUE : FALSE;
}
