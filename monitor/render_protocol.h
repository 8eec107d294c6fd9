#pragma once
// What the program and the page renderer (monitor/render_child_main.cpp) say to each
// other: one request a line on the renderer's standard input, one answer a line on its
// report descriptor. A request is "<verb> <number> <number> <text>", the text in hex (a
// path is bytes, and may hold a line break or a space) or "-" for none; an answer is
// "<result> <errno>", errno being what the system said when the call failed.
#include <cstdio>
#include <string>

inline constexpr const char* RENDER_OPEN = "open";     // text: the PDF; result: handle
inline constexpr const char* RENDER_OPTION = "option"; // code, value, text
inline constexpr const char* RENDER_COUNT = "count";   // result: the pages
inline constexpr const char* RENDER_SAVE = "save";     // page, -, base name or none
inline constexpr const char* RENDER_CLOSE = "close";   // the renderer then waits for the next open

// The answer of a renderer that could not load the companion library: no call was made.
inline constexpr int RENDER_NO_LIBRARY = -1000;

struct RenderRequest {
    std::string verb;
    int first = 0;
    int second = 0;
    bool hasText = false;
    std::string text;
};

struct RenderAnswer {
    int result = 0;
    int error = 0;
};

inline std::string EncodeRenderRequest(const RenderRequest& request)
{
    std::string line = request.verb + " " + std::to_string(request.first) + " " + std::to_string(request.second) + " ";
    if (!request.hasText)
        return line + "-\n";
    static const char digits[] = "0123456789abcdef";
    for (unsigned char c : request.text) {
        line += digits[c >> 4];
        line += digits[c & 15];
    }
    return line + "\n";
}

inline bool DecodeRenderRequest(const std::string& line, RenderRequest& request)
{
    char verb[16] = {};
    int used = 0;
    if (std::sscanf(line.c_str(), "%15s %d %d %n", verb, &request.first, &request.second, &used) != 3)
        return false;
    request.verb = verb;
    std::string text = line.substr(static_cast<std::size_t>(used));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    request.hasText = text != "-";
    request.text.clear();
    if (!request.hasText)
        return true;
    if (text.size() % 2 != 0)
        return false;
    auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = nibble(text[i]), low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        request.text += static_cast<char>(high * 16 + low);
    }
    return true;
}

inline std::string EncodeRenderAnswer(const RenderAnswer& answer)
{
    return std::to_string(answer.result) + " " + std::to_string(answer.error) + "\n";
}

inline bool DecodeRenderAnswer(const std::string& line, RenderAnswer& answer)
{
    return std::sscanf(line.c_str(), "%d %d", &answer.result, &answer.error) == 2;
}
