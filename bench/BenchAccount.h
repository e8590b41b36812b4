#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace keldra::bench {

// A new account on the local portal at `baseUrl`, through its control API; its session token.
inline std::string createAccountToken(const std::string& baseUrl) {
    httplib::Client client(baseUrl);
    const auto answer =
        client.Post("/_control/accounts", R"({"email":"bench@example.com"})", "application/json");
    if (!answer || answer->status != 201) {
        throw std::runtime_error("the local portal did not create the account");
    }
    return nlohmann::json::parse(answer->body).at("token").get<std::string>();
}

} // namespace keldra::bench
