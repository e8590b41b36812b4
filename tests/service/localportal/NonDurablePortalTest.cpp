// A portal started for benchmarks (bodies not flushed to disk) still stores and serves every body whole.
#include "core/seams/Clock.h"
#include "core/seams/Sleeper.h"
#include "localportal/PortalServer.h"
#include "service/api/KeldraAPI.h"
#include "service/storage/StorageTransport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace keldra::test {
namespace {

// Serves on its own thread until the end of the scope.
struct Serving {
    // Members are initialized in declaration order, so this reference is set before the thread
    // below starts and calls run() on it.
    localportal::PortalServer& server;
    // The thread starts from this default member initializer when a Serving is built, and it stays
    // inside run() for the whole scope.
    std::thread thread{[this] {
        server.run();
    }};
    // stop() has to come before join(), because join() waits for the thread to come back out of
    // run().
    ~Serving() {
        server.stop();
        thread.join();
    }
};

TEST(NonDurablePortal, StoresAndServesBodiesWhole) {
    TempDir dir;
    localportal::PortalOptions options;
    options.dataDir = dir.path() / "portal";
    options.durable = false;
    localportal::PortalServer server(options);
    // The server is bound before serving starts and before baseUrl() is read by the clients below.
    server.bind();
    // Declared before the clients, so their connections close first and the server stops at once, also when
    // an assertion ends the test early.
    Serving serving{server};

    httplib::Client control(server.baseUrl());
    const auto account =
        control.Post("/_control/accounts", R"({"email":"nd@example.com"})", "application/json");
    // This is ASSERT rather than EXPECT because the token is parsed from this body next, so the
    // test cannot go on without it.
    ASSERT_TRUE(account && account->status == 201);

    SystemClock clock;
    ThreadSleeper sleeper;
    KeldraAPI api(clock, sleeper, server.baseUrl());
    api.setToken(nlohmann::json::parse(account->body).at("token").get<std::string>());
    StorageTransport storage(clock, sleeper);
    const FlexID folder = api.createFolder("Bench", std::nullopt).id;

    // The sizes cover an empty body, a single byte and (4 << 20) + 5 = 4,194,309 bytes, which is
    // five past 4 MiB, so the length is not a round power of two.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{(4 << 20) + 5}}) {
        Bytes body(size);
        for (std::size_t i = 0; i < size; ++i) {
            // Byte i is (i * 131 + 7) mod 256, which gives 7, 138 and 13 for i = 0, 1 and 2, so a
            // shifted, repeated or truncated copy does not compare equal.
            body[i] = static_cast<std::uint8_t>(i * 131 + 7);
        }
        // Each size gets its own upload ticket, and the upload uses the content type that the
        // ticket names (else application/octet-stream) with a progress callback that ignores its
        // count.
        const auto ticket = api.requestUploadURL("application/octet-stream", static_cast<std::int64_t>(size));
        storage.upload(body, ticket.uploadUrl, ticket.contentType.value_or("application/octet-stream"), 0,
                       [](std::int64_t) {});
        KeldraAPI::ConfirmRequest confirm;
        confirm.s3Key = ticket.s3Key;
        confirm.encryptedName = "name-" + std::to_string(size);
        confirm.mimeType = "application/octet-stream";
        confirm.sizeBytes = static_cast<std::int64_t>(size);
        confirm.encryptedSizeBytes = static_cast<std::int64_t>(size);
        confirm.encryptionIV = "AAAAAAAAAAAAAAAA";
        confirm.keyedChecksum = std::string(64, '0');
        confirm.folderId = folder;
        const auto confirmed = api.confirmUpload(confirm);
        // The link is asked for by the confirmed file's id, so the bytes read back are found
        // through the record that confirmUpload made.
        const auto link = api.requestDownloadURL(confirmed.file.id);
        // The whole body read back must equal what was sent, and the size goes into the failure
        // message to tell the three cases apart.
        EXPECT_TRUE(storage.download(link.downloadUrl, static_cast<std::int64_t>(size)) == body) << size;
    }
}

TEST(NonDurablePortal, OnlyABenchmarkPortalMayRaiseTheRequestLimit) {
    TempDir dir;
    localportal::PortalOptions options;
    options.dataDir = dir.path() / "portal";
    options.requestLimit = 1000;
    // The test expects a portal given only a data directory and a raised limit to refuse these
    // options.
    EXPECT_THROW(localportal::PortalServer{options}, std::invalid_argument);
    // A non-durable portal with a limit of 0 is expected to be refused as well, so only both
    // settings together are accepted.
    options.requestLimit = 0;
    options.durable = false;
    EXPECT_THROW(localportal::PortalServer{options}, std::invalid_argument);

    options.requestLimit = 1000;
    localportal::PortalServer server(options);
    server.bind();
    Serving serving{server};
    httplib::Client client(server.baseUrl());
    // This keeps one connection for all the requests below instead of opening one per request.
    client.set_keep_alive(true);
    const auto account =
        client.Post("/_control/accounts", R"({"email":"nd@example.com"})", "application/json");
    ASSERT_TRUE(account && account->status == 201);
    const httplib::Headers bearer{
        {"Authorization", "Bearer " + nlohmann::json::parse(account->body).at("token").get<std::string>()}};
    int admitted = 0;
    // The loop asks for one request more than the limit, so an unenforced limit would show as
    // 1001. It ends at the first request that fails or does not answer 200.
    while (admitted < 1001) {
        const auto answer = client.Get("/api/keldra/status", bearer);
        if (!answer || answer->status != 200) {
            break;
        }
        ++admitted;
    }
    // Exactly 1000 status requests must get through before the portal turns them away.
    EXPECT_EQ(admitted, 1000);
}

} // namespace
} // namespace keldra::test
