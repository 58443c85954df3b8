// A raw-socket HTTP client for the server tests: sends exact bytes to
// 127.0.0.1 and reads answers one at a time, every wait bounded in time.
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// Status, headers and body of one answer.
struct THttpAnswer {
    int Status = 0;
    std::string Head; // status line and headers, without the blank line
    std::string Body;
    bool Closed = false; // the server closed the connection

    // The value of the first header with this name (compared ignoring
    // case), or "" when absent.
    std::string Header(const std::string& name) const
    {
        size_t pos = Head.find("\r\n");
        while (pos != std::string::npos && pos + 2 < Head.size()) {
            const size_t start = pos + 2;
            const size_t end = Head.find("\r\n", start);
            const std::string line =
                Head.substr(start, end == std::string::npos ? end : end - start);
            const size_t colon = line.find(':');
            if (colon != std::string::npos && colon == name.size()) {
                bool same = true;
                for (size_t i = 0; i < colon && same; ++i)
                    same = std::tolower(static_cast<unsigned char>(line[i]))
                           == std::tolower(static_cast<unsigned char>(name[i]));
                if (same) {
                    size_t v = colon + 1;
                    while (v < line.size() && line[v] == ' ')
                        ++v;
                    return line.substr(v);
                }
            }
            pos = end;
        }
        return "";
    }
};

// The bytes of one answer as received, and whether the server had closed
// the connection by then.
struct THttpAnswerRaw {
    std::string Bytes;
    bool Closed = false;
};

class TTestConnection final {
public:
    explicit TTestConnection(uint16_t port)
    {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (FFd < 0)
            throw std::runtime_error("socket failed");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(FFd);
            throw std::runtime_error("connect failed");
        }
    }
    ~TTestConnection() { ::close(FFd); }
    TTestConnection(const TTestConnection&) = delete;
    TTestConnection& operator=(const TTestConnection&) = delete;

    // False when the server closed its side before all bytes went out.
    bool Send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(FFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads until the server closes the connection or the time runs out.
    std::string ReadAll(int timeoutMs = 10000, bool* closed = nullptr)
    {
        const auto deadline = Deadline(timeoutMs);
        while (Fill(deadline)) {
        }
        if (closed)
            *closed = FClosed;
        return Take(FPending.size());
    }

    // Reads until the received text holds `marker`, the server closes, or
    // the time runs out; gives everything up to and including the marker
    // (or all that came), keeping the rest for the next read.
    std::string ReadUntil(const std::string& marker, int timeoutMs = 10000)
    {
        const auto deadline = Deadline(timeoutMs);
        while (FPending.find(marker) == std::string::npos && Fill(deadline)) {
        }
        const size_t found = FPending.find(marker);
        return Take(found == std::string::npos ? FPending.size() : found + marker.size());
    }

    // Reads one answer: its head, then as many bytes as Content-Length says
    // (none after HEAD and for 304). After an answer that announces
    // "Connection: close" it also waits for the server to close. Bytes of
    // a following answer stay for the next call.
    struct TAnswerOptions {
        bool HeadOnly = false;
        int TimeoutMs = 10000;
    };
    THttpAnswerRaw ReadAnswerRaw(TAnswerOptions options)
    {
        const auto deadline = Deadline(options.TimeoutMs);
        while (FPending.find("\r\n\r\n") == std::string::npos && Fill(deadline)) {
        }
        THttpAnswerRaw raw;
        const size_t headEnd = FPending.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            raw.Bytes = Take(FPending.size());
            raw.Closed = FClosed;
            return raw;
        }
        std::string head = Take(headEnd + 4);
        const THttpAnswer parsed = ParseHead(head);
        size_t length = 0;
        const bool noBody = options.HeadOnly || parsed.Status == 304 || parsed.Status / 100 == 1;
        const std::string lengthText = parsed.Header("Content-Length");
        if (!noBody && !lengthText.empty())
            length = static_cast<size_t>(std::stoull(lengthText));
        while (FPending.size() < length && Fill(deadline)) {
        }
        raw.Bytes = head + Take(std::min(length, FPending.size()));
        if (parsed.Header("Connection") == "close") {
            while (Fill(deadline)) {
            }
        }
        raw.Closed = FClosed;
        return raw;
    }

    int Fd() const { return FFd; }
    // The server has closed its side (as far as read so far).
    bool Closed() const { return FClosed; }

private:
    using TClock = std::chrono::steady_clock;

    static TClock::time_point Deadline(int timeoutMs)
    {
        return TClock::now() + std::chrono::milliseconds(timeoutMs);
    }

    static THttpAnswer ParseHead(const std::string& head)
    {
        THttpAnswer a;
        a.Head = head.substr(0, head.size() - 4);
        if (a.Head.compare(0, 9, "HTTP/1.1 ") == 0 && a.Head.size() >= 12)
            a.Status = std::stoi(a.Head.substr(9, 3));
        return a;
    }

    // Receives what is there within the deadline; false when nothing more
    // will come (closed, or time is up).
    bool Fill(TClock::time_point deadline)
    {
        if (FClosed)
            return false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{FFd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            char buffer[65536];
            const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                FClosed = true;
                return false;
            }
            FPending.append(buffer, static_cast<size_t>(n));
            return true;
        }
    }

    std::string Take(size_t count)
    {
        std::string taken = FPending.substr(0, count);
        FPending.erase(0, count);
        return taken;
    }

    int FFd = -1;
    std::string FPending;
    bool FClosed = false;
};

inline THttpAnswer ParseAnswer(const std::string& raw, bool closed)
{
    THttpAnswer a;
    a.Closed = closed;
    const size_t end = raw.find("\r\n\r\n");
    a.Head = raw.substr(0, end);
    if (end != std::string::npos)
        a.Body = raw.substr(end + 4);
    if (a.Head.compare(0, 9, "HTTP/1.1 ") == 0 && a.Head.size() >= 12)
        a.Status = std::stoi(a.Head.substr(9, 3));
    return a;
}

// The next answer on a connection.
inline THttpAnswer ReadAnswer(TTestConnection& c, bool headOnly = false, int timeoutMs = 10000)
{
    const THttpAnswerRaw raw = c.ReadAnswerRaw({headOnly, timeoutMs});
    return ParseAnswer(raw.Bytes, raw.Closed);
}

// Sends bytes on a fresh connection and reads one answer.
inline THttpAnswer RawRequest(uint16_t port, const std::string& bytes)
{
    TTestConnection c(port);
    c.Send(bytes);
    return ReadAnswer(c, bytes.compare(0, 5, "HEAD ") == 0);
}

inline THttpAnswer Get(uint16_t port, const std::string& target, const std::string& method = "GET",
                       const std::string& headers = "")
{
    return RawRequest(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers
                                + "\r\n");
}
