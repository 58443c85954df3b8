// A small HTTP server on 127.0.0.1 for the updater tests. It answers from a
// table of targets and can send a body slowly, without Content-Length, or
// break off half-way, so that every way a download ends can be tried.
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct TTestAnswer {
    int Status = 200;
    std::string Body;
    bool WithLength = true;
    // Further header lines, each ending in CR LF.
    std::string Headers;
    // The body in pieces of this size with a pause after each; 0 sends it
    // at once.
    size_t PieceBytes = 0;
    std::chrono::milliseconds Pause{0};
    // After this many body bytes the server stops: it closes the connection,
    // or with Hang keeps it open and silent.
    size_t StopAfter = std::string::npos;
    bool Hang = false;
    // Silence before the answer starts.
    std::chrono::milliseconds Delay{0};
};

// A request as the server saw it.
struct TTestRequest {
    std::string Target;
    std::string UserAgent;
};

// A loopback port where nothing listens: a bound socket that never listens
// refuses every connection, and no other program can take the port meanwhile.
class TRefusedPort {
public:
    TRefusedPort()
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
            && ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            FPort = ntohs(addr.sin_port);
    }
    ~TRefusedPort() { ::close(FSocket); }
    TRefusedPort(const TRefusedPort&) = delete;
    TRefusedPort& operator=(const TRefusedPort&) = delete;

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

private:
    int FSocket = -1;
    uint16_t FPort = 0;
};

class TTestHttpServer {
public:
    TTestHttpServer()
    {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
            && ::listen(FListener, 16) == 0
            && ::getsockname(FListener, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            FPort = ntohs(addr.sin_port);
        FAcceptor = std::thread([this] { AcceptLoop(); });
    }

    ~TTestHttpServer()
    {
        FStop = true;
        FAcceptor.join();
        ::close(FListener);
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> guard(FLock);
            connections.swap(FConnections);
        }
        for (std::thread& connection : connections)
            connection.join();
    }

    TTestHttpServer(const TTestHttpServer&) = delete;
    TTestHttpServer& operator=(const TTestHttpServer&) = delete;

    uint16_t Port() const { return FPort; }
    // The server's base address, ending with "/".
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

    // The answer for a request target ("/version.php?..."); targets without
    // one get 404.
    void Answer(const std::string& target, TTestAnswer answer)
    {
        std::lock_guard<std::mutex> guard(FLock);
        FAnswers[target] = std::move(answer);
    }

    std::vector<TTestRequest> Requests()
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FRequests;
    }

private:
    void AcceptLoop()
    {
        while (!FStop) {
            pollfd waiting{FListener, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = ::accept(FListener, nullptr, nullptr);
            if (client < 0)
                continue;
            std::lock_guard<std::mutex> guard(FLock);
            FConnections.emplace_back([this, client] {
                Serve(client);
                ::close(client);
            });
        }
    }

    // Sleeps up to duration in short steps; false when the server stops.
    bool Sleep(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            if (FStop)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !FStop;
    }

    bool Send(int client, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    void Serve(int client)
    {
        timeval timeout{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<size_t>(n));
        }
        TTestRequest seen;
        const size_t targetStart = request.find(' ');
        const size_t targetEnd = request.find(' ', targetStart + 1);
        if (targetStart == std::string::npos || targetEnd == std::string::npos)
            return;
        seen.Target = request.substr(targetStart + 1, targetEnd - targetStart - 1);
        const size_t agent = request.find("\r\nUser-Agent: ");
        if (agent != std::string::npos) {
            const size_t start = agent + 14;
            seen.UserAgent = request.substr(start, request.find("\r\n", start) - start);
        }
        TTestAnswer answer;
        {
            std::lock_guard<std::mutex> guard(FLock);
            FRequests.push_back(seen);
            const auto found = FAnswers.find(seen.Target);
            if (found != FAnswers.end()) {
                answer = found->second;
            } else {
                answer.Status = 404;
                answer.Body = "no such test file";
            }
        }
        if (!Sleep(answer.Delay))
            return;
        std::string head = "HTTP/1.1 " + std::to_string(answer.Status) + " Test\r\n"
                           + "Connection: close\r\n" + answer.Headers;
        if (answer.WithLength)
            head += "Content-Length: " + std::to_string(answer.Body.size()) + "\r\n";
        head += "\r\n";
        if (!Send(client, head))
            return;
        const size_t stop = std::min(answer.StopAfter, answer.Body.size());
        const size_t piece = answer.PieceBytes == 0 ? stop : answer.PieceBytes;
        for (size_t at = 0; at < stop; at += piece) {
            if (!Send(client, answer.Body.substr(at, std::min(piece, stop - at))))
                return;
            if (answer.Pause.count() > 0 && !Sleep(answer.Pause))
                return;
        }
        if (answer.Hang)
            Sleep(std::chrono::seconds(30));
    }

    int FListener = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FAcceptor;
    std::mutex FLock;
    std::vector<std::thread> FConnections;
    std::map<std::string, TTestAnswer> FAnswers;
    std::vector<TTestRequest> FRequests;
};
