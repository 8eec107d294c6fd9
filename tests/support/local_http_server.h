#pragma once
// A small HTTP server on 127.0.0.1 for the tests of the update check: it serves one fixed
// answer to every request, one connection at a time, and can send its body in delayed
// parts, say nothing at all, or answer with any status. It stops when destroyed; nothing
// but the loopback address is ever bound.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

class LocalHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string extraHeaders;  // whole lines, each ending in "\r\n"
        bool sendLength = true;    // without it the closed connection ends the body
        size_t chunk = 0;          // 0: the body in one write
        int chunkDelayMs = 0;
        bool silent = false;       // accept, read the request, never answer
    };

    explicit LocalHttpServer(Reply reply) : m_reply(std::move(reply))
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(m_listen, 4) != 0)
            return;
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }

    ~LocalHttpServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            close(m_listen);
    }

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int Requests() const { return m_requests; }
    // Request line and headers of the last request.
    std::string LastRequest() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lastRequest;
    }

    // A loopback port on which nothing listens: a connection there is refused.
    static int RefusedPort()
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        close(fd);
        return ntohs(addr.sin_port);
    }

private:
    static constexpr auto MAX_LIFETIME = std::chrono::seconds(120);

    bool Wait(int fd, short events, int ms) const
    {
        pollfd p{fd, events, 0};
        return poll(&p, 1, ms) > 0;
    }

    void Serve()
    {
        auto until = std::chrono::steady_clock::now() + MAX_LIFETIME;
        while (!m_stop && std::chrono::steady_clock::now() < until) {
            if (!Wait(m_listen, POLLIN, 50))
                continue;
            int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            Handle(client, until);
            close(client);
        }
    }

    void Handle(int client, std::chrono::steady_clock::time_point until)
    {
        timeval sendLimit{5, 0}; // a client that stops reading must not hold the server
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !m_stop) {
            if (!Wait(client, POLLIN, 50))
                continue;
            ssize_t n = recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            request.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_lastRequest = request.substr(0, request.find("\r\n\r\n"));
        }
        ++m_requests;
        if (m_reply.silent) {
            while (!m_stop && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(m_reply.status) + " Test\r\n";
        if (m_reply.sendLength)
            head += "Content-Length: " + std::to_string(m_reply.body.size()) + "\r\n";
        head += m_reply.extraHeaders + "Connection: close\r\n\r\n";
        if (!SendAll(client, head))
            return;
        size_t step = m_reply.chunk ? m_reply.chunk : m_reply.body.size();
        for (size_t at = 0; at < m_reply.body.size() && !m_stop; at += step) {
            if (at > 0 && m_reply.chunkDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_reply.chunkDelayMs));
            if (!SendAll(client, m_reply.body.substr(at, step)))
                return;
        }
        shutdown(client, SHUT_WR);
    }

    bool SendAll(int fd, const std::string& data)
    {
        size_t at = 0;
        while (at < data.size()) {
            ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false; // the client has gone (a capped body)
            at += static_cast<size_t>(n);
        }
        return true;
    }

    Reply m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    mutable std::mutex m_lock;
    std::string m_lastRequest;
};
