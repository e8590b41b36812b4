// The storage transport against the local portal's presigned links.
#include "service/storage/StorageTransport.h"

#include "core/codec/Base64.h"
#include "tests/support/EndlessBodyServer.h"
#include "tests/support/LocalPortalFixture.h"
#include "tests/support/LoopbackListener.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace keldra::test {
namespace {

using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// This is a linear congruential sequence in 32-bit unsigned arithmetic, so it wraps mod 2^32, and
// each byte is the top byte of the state. With seed 1 the first state is 1015568748 and the first
// byte is 60. The same size and seed always give the same bytes.
Bytes patterned(std::size_t size, std::uint8_t seed = 1) {
    Bytes body(size);
    std::uint32_t x = seed;
    for (auto& byte : body) {
        x = x * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    return body;
}

// A limit no body of these tests comes near.
constexpr std::int64_t anySize = std::int64_t{1} << 30;

// The control API hands stored objects back as strings, so bodies are compared in that form.
std::string asString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Each test gets a running local portal, an account and one folder, plus a transport built with
// its default timeouts.
class StorageTransportTest : public LocalPortalFixture {
protected:
    void SetUp() override {
        // The base SetUp has to run first, because control() is only usable once the portal
        // fixture is up.
        LocalPortalFixture::SetUp();
        control().createAccount({{"email", "st@example.com"}});
        // The folder id is kept for seedFile, which stores each downloadable body in this folder.
        folder_ = control().createFolder("st@example.com", "Mac")["id"].get<std::int64_t>();
    }

    // An upload ticket through the REST API, as the client would get one.
    json ticket(std::int64_t size, const std::string& mime) {
        httplib::Client client(baseUrl());
        // A fresh token is issued for every ticket, so tests that change portal settings still get
        // a usable bearer.
        const httplib::Headers headers{{"Authorization", "Bearer " + control().issueToken("st@example.com")}};
        auto result =
            client.Post("/api/keldra/upload-url", headers,
                        json{{"filename", "encrypted"}, {"mime_type", mime}, {"size_bytes", size}}.dump(),
                        "application/json");
        EXPECT_TRUE(result && result->status == 200);
        // The "data" object carries the upload_url and s3_key that the tests read.
        return json::parse(result->body)["data"];
    }

    // A stored file and its download link.
    std::string downloadLink(const Bytes& body) {
        // seedFile stores the body directly through the control API, base64-encoded, so download
        // tests do not depend on the upload path.
        const auto file = control().seedFile({{"email", "st@example.com"},
                                              {"folder_id", folder_},
                                              {"encrypted_name", "n"},
                                              {"body_base64", base64Encode(body)}});
        httplib::Client client(baseUrl());
        const httplib::Headers headers{{"Authorization", "Bearer " + control().issueToken("st@example.com")}};
        auto result = client.Post("/api/keldra/download-url", headers, json{{"file_id", file["id"]}}.dump(),
                                  "application/json");
        EXPECT_TRUE(result && result->status == 200);
        return json::parse(result->body)["data"]["download_url"];
    }

    std::int64_t folder_ = 0;
    StorageTransport transport_;
};

// This runs the action and reports which StorageError kind it threw, copying the message and
// status into the optional out-parameters. Any other exception passes through to the caller. If
// nothing is thrown, it records a failure and returns transport, so a test that expects transport
// still fails through ADD_FAILURE.
StorageError::Kind kindOf(const std::function<void()>& action, std::string* text = nullptr,
                          int* status = nullptr) {
    try {
        action();
    } catch (const StorageError& error) {
        if (text != nullptr) {
            *text = error.message();
        }
        if (status != nullptr) {
            *status = error.status();
        }
        return error.kind();
    }
    ADD_FAILURE() << "no StorageError";
    return StorageError::Kind::transport;
}

TEST_F(StorageTransportTest, UploadSendsExactBodyWithTypeAndLengthNeverChunked) {
    struct Case {
        std::size_t size;
        double rate;
    } cases[] = {{0, 0}, {3 * 1024 * 1024 + 17, 0}, {0, 50000}, {120000, 1e9}};
    for (const auto& c : cases) {
        // The stats are cleared per case, so the put log below holds exactly this case's one
        // request.
        control().resetStats();
        const Bytes body = patterned(c.size, static_cast<std::uint8_t>(c.size));
        const auto t = ticket(static_cast<std::int64_t>(c.size), "application/x-keldra");
        std::vector<std::int64_t> reported;
        // The mutex guards the report list in case the progress callback is called from another
        // thread.
        std::mutex mutex;
        transport_.upload(body, t["upload_url"], "application/x-keldra", c.rate, [&](std::int64_t sent) {
            std::lock_guard lock(mutex);
            reported.push_back(sent);
        });
        EXPECT_TRUE(control().object(t["s3_key"]) == asString(body)) << c.size;
        const auto logged = control().requests("storage-put");
        ASSERT_EQ(logged.size(), 1u);
        const auto& headers = logged[0]["headers"];
        // The header checks cover the exact content type, a Content-Length equal to the size ("0"
        // for the empty body), no chunked encoding, no Expect: 100-continue and no Authorization
        // header, since the presigned URL carries its own signature.
        EXPECT_EQ(headers["Content-Type"], "application/x-keldra");
        EXPECT_EQ(headers["Content-Length"], std::to_string(c.size));
        EXPECT_FALSE(headers.contains("Transfer-Encoding"));
        EXPECT_FALSE(headers.contains("Expect"));
        EXPECT_FALSE(headers.contains("Authorization"));
        // Progress counts may repeat but never go down.
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        // An empty body need not report any progress, but a non-empty one must end on its full
        // size.
        if (c.size > 0) {
            ASSERT_FALSE(reported.empty());
            EXPECT_EQ(reported.back(), static_cast<std::int64_t>(c.size));
        }
    }
}

// The body handed to a sink as it arrives, put together again.
Bytes streamed(StorageTransport& transport, const std::string& url, std::int64_t maxBytes) {
    Bytes body;
    transport.download(url, maxBytes, [&](const std::uint8_t* data, std::size_t size) {
        body.insert(body.end(), data, data + size);
    });
    return body;
}

TEST_F(StorageTransportTest, DownloadAnswersTheStoredBytes) {
    // The sizes are empty, one byte and 5 MiB + 3 = 5,242,883 bytes.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5 * 1024 * 1024 + 3}}) {
        const Bytes body = patterned(size, 9);
        // The limit equals the exact size, so a body that is exactly at its limit must be
        // accepted.
        const auto most = static_cast<std::int64_t>(size);
        // One stored copy read twice: held, then streamed (a presigned link serves until it expires).
        const std::string link = downloadLink(body);
        EXPECT_TRUE(transport_.download(link, most) == body) << size;
        EXPECT_TRUE(streamed(transport_, link, most) == body) << size;
    }
}

// A body longer than the caller's limit is cut off there, whether the answer announces its length or never
// ends: held or streamed, the transfer stops with bodyTooLong (worded as a damaged copy), the sink never sees
// a byte past the limit, and an endless body is not read on.
TEST_F(StorageTransportTest, ABodyPastItsLimitIsCutOffThere) {
    constexpr std::int64_t mebibyte = 1 << 20;
    const Bytes stored = patterned(1000);
    EndlessBodyServer endless;
    // This server sends without end but announces 2^40 bytes up front, so a transport that trusts
    // Content-Length would not stop early.
    EndlessBodyServer endlessAnnounced(std::uint64_t{1} << 40);
    struct Case {
        const char* label;
        std::string url;
        std::int64_t limit;
        EndlessBodyServer* server;
    };
    // The first case stores 1000 bytes under a limit of 999, one byte short. The second allows
    // none of them. The two endless cases are capped at 1 MiB.
    const std::vector<Case> cases{
        {"one byte too long", downloadLink(stored), 999, nullptr},
        {"nothing allowed", downloadLink(stored), 0, nullptr},
        {"endless", endless.url(), mebibyte, &endless},
        {"endless, a huge length announced", endlessAnnounced.url(), mebibyte, &endlessAnnounced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text;
        EXPECT_EQ(kindOf([&] { transport_.download(c.url, c.limit); }, &text),
                  StorageError::Kind::bodyTooLong);
        EXPECT_EQ(text, "Storage sent more than the stored copy holds.");
        std::int64_t seen = 0;
        EXPECT_EQ(kindOf([&] {
                      transport_.download(c.url, c.limit, [&](const std::uint8_t*, std::size_t size) {
                          seen += static_cast<std::int64_t>(size);
                      });
                  }),
                  StorageError::Kind::bodyTooLong);
        // A streaming sink may get part of the body, but never more than the limit.
        EXPECT_LE(seen, c.limit);
        if (c.server != nullptr) {
            // What the kernel's buffers took, not the endless rest.
            EXPECT_LT(c.server->sent(), std::uint64_t{64} << 20);
        }
    }
    // bodyTooLong is read through its StoredCopyFaultSource base, which classes it as a damaged
    // stored copy.
    const StorageError tooLong = StorageError::bodyTooLong();
    EXPECT_EQ(static_cast<const StoredCopyFaultSource&>(tooLong).storedCopyFault(), StoredCopyFault::damaged);
    // The same 1000-byte object read with a limit of exactly 1000 succeeds, which pins the
    // boundary between 999 and 1000.
    EXPECT_TRUE(transport_.download(downloadLink(stored), 1000) == stored);
}

// A sink that fails ends the download with its own error, not a transfer failure.
TEST_F(StorageTransportTest, ASinkThatThrowsEndsTheDownloadWithItsError) {
    // The 3 MiB body makes more than one sink call likely if the throw were ignored.
    const std::string link = downloadLink(patterned(3 * 1024 * 1024));
    int calls = 0;
    EXPECT_THROW(transport_.download(link, anySize,
                                     [&](const std::uint8_t*, std::size_t) {
                                         ++calls;
                                         throw std::runtime_error("disk full");
                                     }),
                 std::runtime_error);
    // A single call shows that the download stops at the first throw.
    EXPECT_EQ(calls, 1);
}

TEST_F(StorageTransportTest, StorageAnswersMapToTheirErrors) {
    const Bytes body = patterned(64);
    struct Case {
        std::string endpoint;
        int status;
        StorageError::Kind kind;
        std::string text;
    } cases[] = {
        {"storage-put", 403, StorageError::Kind::urlExpiredOrForbidden, "The upload link expired."},
        {"storage-get", 403, StorageError::Kind::urlExpiredOrForbidden, "The upload link expired."},
        {"storage-put", 500, StorageError::Kind::http, "Storage returned an error (500)."},
        {"storage-get", 404, StorageError::Kind::http, "Storage returned an error (404)."},
        {"storage-get", 304, StorageError::Kind::http, "Storage returned an error (304)."},
        {"storage-put", 408, StorageError::Kind::http, "Storage returned an error (408)."},
    };
    for (const auto& c : cases) {
        control().addFault({{"endpoint", c.endpoint}, {"status", c.status}});
        std::string text;
        int status = 0;
        const auto kind = kindOf(
            [&] {
                if (c.endpoint == "storage-put") {
                    const auto t = ticket(64, "a/b");
                    transport_.upload(body, t["upload_url"], "a/b", 0, {});
                } else {
                    transport_.download(downloadLink(body), anySize);
                }
            },
            &text, &status);
        EXPECT_EQ(kind, c.kind) << c.endpoint << " " << c.status;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(status, c.status);
        if (c.endpoint == "storage-get") {
            // Streamed, the same error, and the refusal's own body never reaches the sink.
            control().addFault({{"endpoint", c.endpoint}, {"status", c.status}, {"body", "refused"}});
            std::size_t received = 0;
            EXPECT_EQ(kindOf([&] {
                          transport_.download(
                              downloadLink(body), anySize,
                              [&](const std::uint8_t*, std::size_t size) { received += size; });
                      }),
                      c.kind);
            EXPECT_EQ(received, 0u) << c.status;
        }
    }
}

TEST_F(StorageTransportTest, ExpiredAndForgedLinksAreRefusedAsExpired) {
    const Bytes body = patterned(100);
    const auto good = ticket(100, "a/b");
    std::string forged = good["upload_url"];
    // Changing the last character means the URL no longer matches what was signed.
    forged.back() = forged.back() == 'a' ? 'b' : 'a';
    EXPECT_EQ(kindOf([&] { transport_.upload(body, forged, "a/b", 0, {}); }),
              StorageError::Kind::urlExpiredOrForbidden);
    // The link is signed for its content type.
    EXPECT_EQ(kindOf([&] { transport_.upload(body, good["upload_url"], "text/plain", 0, {}); }),
              StorageError::Kind::urlExpiredOrForbidden);

    const std::string link = downloadLink(body);
    // A negative lifetime makes every link issued from here on already expired.
    control().setSettings({{"url_ttl_seconds", -1}});
    const auto expired = ticket(100, "a/b");
    EXPECT_EQ(kindOf([&] { transport_.upload(body, expired["upload_url"], "a/b", 0, {}); }),
              StorageError::Kind::urlExpiredOrForbidden);
    // This download link is issued after the change, so it is expired, while the earlier link
    // below is not.
    EXPECT_EQ(kindOf([&] { transport_.download(downloadLink(body), anySize); }),
              StorageError::Kind::urlExpiredOrForbidden);
    EXPECT_TRUE(transport_.download(link, anySize) == body); // handed out before, still valid
}

TEST_F(StorageTransportTest, NetworkFailuresAreTransportErrorsWithText) {
    const Bytes body = patterned(100);
    std::string text;
    // The dropped connection gives no HTTP status at all, so the error is a transport one with
    // some text.
    control().addFault({{"endpoint", "storage-get"}, {"drop", true}});
    EXPECT_EQ(kindOf([&] { transport_.download(downloadLink(body), anySize); }, &text),
              StorageError::Kind::transport);
    EXPECT_FALSE(text.empty());

    // Nothing listens on the port of a stopped portal.
    std::string deadUrl;
    {
        // The portal is destroyed at the end of this block, leaving its port with no listener.
        LocalPortal dead;
        deadUrl = dead.baseUrl() + "/storage/keldra/1/00000000000000000000000000000000?expires=1&signature=0";
    }
    text.clear();
    EXPECT_EQ(kindOf([&] { transport_.upload(body, deadUrl, "a/b", 0, {}); }, &text),
              StorageError::Kind::transport);
    EXPECT_FALSE(text.empty());

    // A link is only ever fetched over HTTP.
    EXPECT_EQ(kindOf([&] { transport_.download("file:///etc/hostname", anySize); }),
              StorageError::Kind::transport);
}

// A loopback server that answers every connection with the given bytes (maybe none) and hangs up.
class RawServer {
public:
    // The serving thread handles one connection at a time. It reads at most 4096 bytes of the
    // request and ignores them, replies, and closes. A negative accept() result means the listener
    // was shut down, and the thread then returns.
    explicit RawServer(std::string reply) : reply_(std::move(reply)) {
        thread_ = std::thread([this] {
            for (;;) {
                const int client = listener_.accept();
                if (client < 0) {
                    return;
                }
                char buffer[4096];
                (void)::recv(client, buffer, sizeof buffer, 0);
                if (!reply_.empty()) {
                    (void)::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
                }
                ::close(client);
            }
        });
    }
    ~RawServer() {
        // shutDown() makes accept() fail, so the loop returns and join() can finish.
        listener_.shutDown();
        thread_.join();
    }
    std::string url() const { return listener_.url("/object"); }

private:
    std::string reply_;
    LoopbackListener listener_;
    std::thread thread_;
};

TEST_F(StorageTransportTest, TransferFailuresReadAsTheSystemsSentences) {
    const Bytes body = patterned(100);
    for (const std::string& reply : {std::string(), std::string("garbage that is not HTTP\r\n\r\n"),
                                     std::string("HTTP/1.1 banana\r\n\r\n")}) {
        SCOPED_TRACE(reply);
        RawServer server(reply);
        std::string text;
        EXPECT_EQ(kindOf([&] { transport_.download(server.url(), anySize); }, &text),
                  StorageError::Kind::transport);
        EXPECT_EQ(text, "No HTTP response");
        EXPECT_EQ(kindOf([&] { transport_.upload(body, server.url(), "a/b", 0, {}); }, &text),
                  StorageError::Kind::transport);
        EXPECT_EQ(text, "No HTTP response");
    }
    std::string deadUrl;
    {
        LocalPortal dead;
        deadUrl = dead.baseUrl() + "/storage/x";
    }
    std::string text;
    EXPECT_EQ(kindOf([&] { transport_.download(deadUrl, anySize); }, &text), StorageError::Kind::transport);
    // A port with no listener gives a different message from a peer that answers badly.
    EXPECT_EQ(text, "Could not connect to the server.");
}

TEST_F(StorageTransportTest, IdleTransferEndsAfterTheIdleTimeOut) {
    SystemClock clock;
    ThreadSleeper sleeper;
    StorageTimeouts timeouts;
    // With a one-second idle limit against a six-second answer delay, the download has to give up
    // well before the reply arrives, so it must end in under 5 s.
    timeouts.downloadIdleSeconds = 1;
    StorageTransport impatient(clock, sleeper, timeouts);
    const std::string link = downloadLink(patterned(10));
    control().addFault({{"endpoint", "storage-get"}, {"latency_ms", 6000}});
    const auto start = SteadyClock::now();
    std::string text;
    EXPECT_EQ(kindOf([&] { impatient.download(link, anySize); }, &text), StorageError::Kind::transport);
    EXPECT_FALSE(text.empty());
    EXPECT_LT(std::chrono::duration<double>(SteadyClock::now() - start).count(), 5.0);
}

TEST_F(StorageTransportTest, ThrottledUploadHoldsTheRate) {
    const Bytes body = patterned(2 * 1024 * 1024, 3);
    // The body is 2,097,152 bytes at 256,000 bytes per second, which is about 8.2 s, and that is
    // why the lower bound sits at 7.6.
    const auto t = ticket(static_cast<std::int64_t>(body.size()), "a/b");
    const auto start = SteadyClock::now();
    transport_.upload(body, t["upload_url"], "a/b", 256000, {});
    const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
    // The rate is held: never faster than it allows (about 8 s for this body). A loaded machine only makes
    // it slower, so the upper bound only catches a throttle waiting twice over.
    EXPECT_GE(elapsed, 7.6);
    EXPECT_LT(elapsed, 16.0);
    EXPECT_TRUE(control().object(t["s3_key"]) == asString(body));
}

TEST_F(StorageTransportTest, CancellationEndsTransfersInTheirWaits) {
    const Bytes body = patterned(1024 * 1024);
    const auto t = ticket(static_cast<std::int64_t>(body.size()), "a/b");
    const std::string link = downloadLink(patterned(1000));
    // The hold fault keeps every download waiting until the faults are cleared.
    control().addFault({{"endpoint", "storage-get"}, {"hold", true}});
    struct Case {
        const char* name;
        std::function<void(const CancelToken&)> transfer;
    } cases[] = {
        // At 16 KB/s the body would take over a minute: the stop lands inside a throttle wait.
        {"throttled upload",
         [&](const CancelToken& token) {
             transport_.upload(body, t["upload_url"], "a/b", 16384, {}, token);
         }},
        // The storage does not answer until the test lets it: the stop lands while libcurl waits.
        {"download",
         [&](const CancelToken& token) {
             transport_.download(link, anySize, token);
         }},
    };
    for (const auto& c : cases) {
        CancelSource cancel;
        std::mutex mutex;
        std::condition_variable endedChanged;
        bool ended = false;
        bool endedByTheStop = false;
        // After 500 ms the stopper requests the stop and then waits up to 30 s for the transfer to
        // end. If it does not end, the faults are cleared so that a held download can return.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            cancel.request_stop();
            // Neither transfer ends by itself for a minute; the bound is for a loaded machine, and a
            // transfer deaf to the stop is let go so the test fails rather than hangs.
            std::unique_lock lock(mutex);
            endedByTheStop = endedChanged.wait_for(lock, std::chrono::seconds(30), [&] { return ended; });
            if (!endedByTheStop) {
                control().clearFaults();
            }
        });
        // The 1 MiB upload at 16,384 bytes per second would need 64 s, so only the stop can end it
        // this soon.
        EXPECT_THROW(c.transfer(cancel.get_token()), CancelledError) << c.name;
        {
            const std::lock_guard lock(mutex);
            // The flag is set under the mutex before notifying, so the stopper's wait_for
            // predicate cannot miss it.
            ended = true;
        }
        endedChanged.notify_all();
        stopper.join();
        EXPECT_TRUE(endedByTheStop) << c.name;
    }
    control().clearFaults(); // lets the held download go
    // The cut-off body never became an object.
    EXPECT_THROW(control().object(t["s3_key"]), std::runtime_error);

    // A token that is already stopped must refuse both transfers before any request is sent, which
    // the zero request count after resetStats shows.
    CancelSource already;
    already.request_stop();
    control().resetStats();
    EXPECT_THROW(transport_.upload(body, t["upload_url"], "a/b", 0, {}, already.get_token()), CancelledError);
    EXPECT_THROW(transport_.download(link, anySize, already.get_token()), CancelledError);
    EXPECT_EQ(control().requestCount("storage-put") + control().requestCount("storage-get"), 0);
}

} // namespace
} // namespace keldra::test
