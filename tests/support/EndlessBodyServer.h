#pragma once
// A storage peer gone wrong: answers every GET with "200 OK" and a body that does not end, optionally
// announcing a length of its own. It stops only when the client hangs up, or after `cap` bytes so that a
// client without a limit still ends; `sent` tells how far it got.

#include "tests/support/LoopbackListener.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace keldra::test {

class EndlessBodyServer {
public:
    static constexpr std::uint64_t defaultCap = std::uint64_t{128} << 20;

    explicit EndlessBodyServer(std::optional<std::uint64_t> announced = std::nullopt,
                               std::uint64_t cap = defaultCap)
        : announced_(announced), cap_(cap), thread_([this] { serve(); }) {}
    ~EndlessBodyServer() {
        listener_.shutDown();
        thread_.join();
    }
    EndlessBodyServer(const EndlessBodyServer&) = delete;
    EndlessBodyServer& operator=(const EndlessBodyServer&) = delete;

    std::string url() const { return listener_.url("/object"); }
    // The server as a portal: every path answers the same way.
    std::string baseUrl() const { return listener_.url(""); }
    // Body bytes the kernel took from it, over every connection.
    std::uint64_t sent() const { return sent_.load(); }

private:
    void serve() {
        for (;;) {
            const int client = listener_.accept();
            if (client < 0) {
                return;
            }
            // A client that stops reading but keeps the connection does not hold the server forever.
            const timeval wait{5, 0};
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            (void)readRequestHead(client); // the request itself does not matter
            std::string headers = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            if (announced_) {
                headers += "Content-Length: " + std::to_string(*announced_) + "\r\n";
            }
            headers += "\r\n";
            (void)::send(client, headers.data(), headers.size(), MSG_NOSIGNAL);
            const std::vector<char> piece(64 * 1024, 'x');
            std::uint64_t here = 0;
            while (here < cap_) {
                const auto size =
                    static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), cap_ - here));
                const ssize_t put = ::send(client, piece.data(), size, MSG_NOSIGNAL);
                if (put <= 0) {
                    break;
                }
                here += static_cast<std::uint64_t>(put);
                sent_ += static_cast<std::uint64_t>(put);
            }
            ::close(client);
        }
    }

    std::optional<std::uint64_t> announced_;
    std::uint64_t cap_;
    std::atomic<std::uint64_t> sent_{0};
    LoopbackListener listener_;
    std::thread thread_;
};

} // namespace keldra::test
