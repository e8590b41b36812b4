/*
 * Sends the portal's REST requests and turns their answers into bytes or KeldraAPIError values.
 * request() builds a PortalSession::Request, attaches the bearer token, waits on the rate limiter
 * and runs the country check for authenticated /api/keldra paths. It then hands off to send(),
 * which loops over transfers. send() sleeps and resends on 429 and on some 503 answers, returns
 * 2xx bodies, and maps every other status through mapHTTPError after recording a diagnostic line.
 * The token, country rule, cached country lookup, paged-listing flag and last diagnostic sit
 * behind mutex_, which is locked only for short copies.
 */
#include "service/api/KeldraAPI.h"

#include "core/text/Utf8Text.h"
#include "service/api/AnswerDecoding.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace keldra {

using Json = nlohmann::json;
using answer::envelopeContent;
using answer::parseJson;

namespace {

// Each byte goes through unsigned char so bytes above 127 reach std::tolower as valid non-negative
// values instead of negative chars.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A decimal number as the Retry-After header carries it; nothing for dates and other text.
std::optional<double> parseDecimal(const std::optional<std::string>& header) {
    if (!header || header->empty()) {
        return std::nullopt;
    }
    const char* begin = header->data();
    const char* end = begin + header->size();
    // std::from_chars accepts no leading '+', so a single one is skipped. "+-5" keeps its plus and
    // fails, and a lone "+" is left for from_chars to refuse. Example: "+12.5" parses as 12.5.
    if (*begin == '+' && begin + 1 != end && begin[1] != '-') {
        ++begin;
    }
    double value = 0;
    const auto [stop, ec] = std::from_chars(begin, end, value);
    // Any leftover character makes the result nullopt. So "120 " fails because stop lands on the
    // space, and an HTTP-date fails at its first letter rather than yielding a partial number.
    if (begin == end || ec != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Returns an empty string when the key is absent or not a string, so absent and empty look alike
// here; hasString is what tells them apart.
template <typename J> std::string stringMember(const J& object, const char* key) {
    if (auto it = object.find(key); it != object.end() && it->is_string()) {
        return it->template get<std::string>();
    }
    return {};
}

template <typename J> bool hasString(const J& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// The longest answer a path may give: the listings grow with the Keldra, everything else is one record.
std::size_t answerLimit(std::string_view path) {
    if (path == "/api/keldra/files") {
        return PortalSession::wholeListingBytes;
    }
    if (path == "/api/keldra/files/all") {
        return PortalSession::listingPageBytes;
    }
    return PortalSession::smallAnswerBytes;
}

} // namespace

// The limiter gets the same clock and sleeper as the client, so its waits and the Retry-After
// sleeps in send() use one time source.
KeldraAPI::KeldraAPI(const Clock& clock, Sleeper& sleeper, std::string baseURL, int requestLimit)
    : clock_(clock), sleeper_(sleeper), session_(std::move(baseURL)), limiter_(clock, sleeper, requestLimit) {
}

// State shared with the app model

void KeldraAPI::setToken(std::optional<std::string> token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

std::optional<std::string> KeldraAPI::token() const {
    std::lock_guard lock(mutex_);
    return token_;
}

void KeldraAPI::setGeo(GeoGuard::Rule rule) {
    std::lock_guard lock(mutex_);
    geo_ = std::move(rule);
}

GeoGuard::Rule KeldraAPI::geo() const {
    std::lock_guard lock(mutex_);
    return geo_;
}

void KeldraAPI::clearLastCountry() {
    std::lock_guard lock(mutex_);
    lastCountry_.reset();
}

std::optional<KeldraAPI::LastCountry> KeldraAPI::lastCountry() const {
    std::lock_guard lock(mutex_);
    return lastCountry_;
}

std::optional<bool> KeldraAPI::hasAllFilesEndpoint() const {
    std::lock_guard lock(mutex_);
    return hasAllFilesEndpoint_;
}

std::optional<std::string> KeldraAPI::lastDiagnostic() const {
    std::lock_guard lock(mutex_);
    return lastDiagnostic_;
}

// The request core

KeldraAPI::Response KeldraAPI::request(std::string_view method, std::string_view path,
                                       const QueryItems& query, const std::optional<Json>& body,
                                       bool authenticated, int maxAttempts, const CancelToken& cancel) {
    // Checked before anything is built, so an already cancelled call sends nothing and takes no
    // limiter slot.
    throwIfCancelled(cancel);
    PortalSession::Request prepared;
    prepared.method = std::string(method);
    prepared.path = std::string(path);
    prepared.query = query;
    // The idle and total limits in seconds are handed to PortalSession for every request, whatever
    // the path.
    prepared.idleTimeoutSeconds = 60;
    prepared.totalTimeoutSeconds = 120;
    // Example: "/api/keldra/files" gets wholeListingBytes, "/api/keldra/files/all" gets
    // listingPageBytes, and "/api/account" gets smallAnswerBytes.
    prepared.maxAnswerBytes = answerLimit(path);
    if (body) {
        prepared.headers.emplace_back("Content-Type: application/json");
        try {
            // nlohmann's dump() throws on strings that aren't valid UTF-8. That becomes a rejected
            // error before the token or limiter is touched.
            prepared.body = body->dump();
        } catch (const Json::exception&) {
            // Text that is not valid UTF-8 cannot travel as JSON; nothing is sent.
            throw KeldraAPIError::rejected(
                "The request holds text that isn't valid UTF-8, so it wasn't sent.");
        }
    }

    // Only authenticated calls to /api/keldra paths get the country check, here and again before
    // every resend. Sign-in and /api/account skip it.
    const bool keldraPath = authenticated && path.starts_with("/api/keldra");
    if (authenticated) {
        const auto bearer = token();
        // A missing token throws tokenExpired before the limiter is asked, so nothing is sent and
        // no request slot is spent.
        if (!bearer) {
            throw KeldraAPIError::tokenExpired();
        }
        prepared.headers.push_back("Authorization: Bearer " + *bearer);
        // acquire reports how long it waited. A wait over one second forces a fresh country lookup
        // instead of reusing one cached up to 20 s earlier.
        const double waited = limiter_.acquire(cancel);
        if (keldraPath) {
            ensureGeoAllowed(waited > 1.0, cancel);
        }
    }
    return send(method, path, prepared, keldraPath, maxAttempts, cancel);
}

KeldraAPI::Response KeldraAPI::send(std::string_view method, std::string_view path,
                                    const PortalSession::Request& prepared, bool keldraPath, int maxAttempts,
                                    const CancelToken& cancel) {
    // attempt counts resends already made. A 429 is resent while attempt is below maxAttempts, so
    // maxAttempts 4 allows five sends in all and 0 allows exactly one.
    int attempt = 0;
    for (;;) {
        HTTPResponse response;
        try {
            response = session_.send(prepared, cancel);
        } catch (const TransferError& error) {
            throwTransport(error);
        }
        // A non-positive status is not an HTTP answer and is reported as a transport error instead
        // of going through mapHTTPError.
        if (response.status <= 0) {
            throw KeldraAPIError::transport("No HTTP response");
        }

        // Parsed for every answer but used only by the 429 and 503 branches; an unparsable header
        // leaves both on their defaults.
        const auto retryAfter = parseDecimal(response.header("Retry-After"));
        if (response.status == 429) {
            // Without a usable Retry-After the wait is 30 s. A header value is clamped, e.g. 0.2
            // becomes 1 s and 7200 becomes 3600 s.
            double ra = 30;
            if (retryAfter && std::isfinite(*retryAfter)) {
                ra = std::clamp(*retryAfter, 1.0, 3600.0);
            }
            // The shared limiter is blocked even when this call then gives up, so later requests
            // through this client also hold off for the window.
            limiter_.blockUntil(ra);
            if (attempt >= maxAttempts) {
                throw KeldraAPIError::rateLimited(ra);
            }
            // The extra 0.25 s puts the resend just past the window. sleepOrThrow lets
            // cancellation end the loop mid-wait.
            sleeper_.sleepOrThrow(Seconds(ra + 0.25), cancel);
        } else if (response.status == 503 && retryAfter && std::isfinite(*retryAfter) && attempt <= 2) {
            // Example: Retry-After 0.5 waits 1.25 s, 10 waits 10.25 s, and 500 waits 120.25 s.
            const double wait = *retryAfter < 1 ? 1.25 : std::min(*retryAfter, 120.0) + 0.25;
            sleeper_.sleepOrThrow(Seconds(wait), cancel);
        } else if (response.status >= 200 && response.status <= 299) {
            Response out;
            out.body = std::move(response.body);
            // The body is moved out first, so http keeps only status and headers; the clear leaves
            // its body definitely empty after the move.
            out.http = std::move(response);
            out.http.body.clear();
            return out;
        } else {
            {
                // The line is built outside the lock and stored before the throw, so
                // lastDiagnostic() describes the latest failed status to reach this branch.
                const std::string line = diagnosticLine(method, path, response.status, response.body);
                std::lock_guard lock(mutex_);
                lastDiagnostic_ = line;
            }
            throw mapHTTPError(response.status, path, response.body);
        }

        ++attempt;
        if (keldraPath) {
            // Forced, so a cached country from before the sleep is never reused for the resend.
            ensureGeoAllowed(true, cancel);
        }
    }
}

void KeldraAPI::throwTransport(const TransferError& error) {
    // Cancellation surfaces as CancelledError rather than a KeldraAPIError, so callers can tell it
    // apart from failures.
    if (error.cancelled()) {
        throw CancelledError{};
    }
    if (error.tooLarge()) {
        // The connection worked; what came over it is not an answer of the portal's. Not worth a retry.
        throw KeldraAPIError::decoding("answer too large");
    }
    // A failed connection drops the cached country, so the next country check looks it up afresh.
    clearLastCountry();
    throw KeldraAPIError::transport(error.message());
}

std::string KeldraAPI::diagnosticLine(std::string_view method, std::string_view path, long status,
                                      const Bytes& body) {
    // At most 400 bytes are turned into display text, and that text is only the fallback snippet
    // below.
    const std::size_t prefix = std::min<std::size_t>(body.size(), 400);
    const std::string text =
        trimWhitespace(toDisplayUtf8(std::string_view(reinterpret_cast<const char*>(body.data()), prefix)));
    std::string snippet;
    const Json parsed = parseJson(body);
    // A JSON "message" wins over "error", and non-JSON bodies give their first 160 characters.
    // Example: {"error":"bad"} on POST /api/x with 422 gives "POST /api/x → HTTP 422: bad".
    if (parsed.is_object() && hasString(parsed, "message")) {
        snippet = stringMember(parsed, "message");
    } else if (parsed.is_object() && hasString(parsed, "error")) {
        snippet = stringMember(parsed, "error");
    } else {
        snippet = firstCharacters(text, 160);
    }
    std::string line = std::string(method) + " " + std::string(path) + " → HTTP " + std::to_string(status);
    if (!snippet.empty()) {
        line += ": " + snippet;
    }
    return line;
}

KeldraAPIError KeldraAPI::mapHTTPError(long status, std::string_view path, const Bytes& body) {
    // Ordered, so the first field error is the first one the portal wrote.
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(body.begin(), body.end(), nullptr, false);
    // A non-object answer is replaced by an empty object so the lookups below find nothing instead
    // of throwing. isObject keeps the original shape for the 404 case.
    const bool isObject = parsed.is_object();
    if (!isObject) {
        parsed = nlohmann::ordered_json::object();
    }
    // code falls back to "error" and is lower-cased, while message falls back to "error"
    // unchanged. Example: {"error":"Token_Expired"} gives code "token_expired" and message
    // "Token_Expired".
    const std::string code =
        lowered(hasString(parsed, "code") ? stringMember(parsed, "code") : stringMember(parsed, "error"));
    const std::string message =
        hasString(parsed, "message") ? stringMember(parsed, "message") : stringMember(parsed, "error");
    // Yields a value only for JSON booleans, so a "false" string counts as absent.
    const auto boolean = [&](const char* key) -> std::optional<bool> {
        if (auto it = parsed.find(key); it != parsed.end() && it->is_boolean()) {
            return it->get<bool>();
        }
        return std::nullopt;
    };

    switch (status) {
    case 401:
        // The two-factor codes are checked before the token codes. Substring matching lets a code
        // such as "auth.token_expired" still match.
        if (contains(code, "two_factor_required")) {
            return KeldraAPIError::twoFactorRequired();
        }
        if (contains(code, "invalid_two_factor")) {
            return KeldraAPIError::invalidTwoFactor();
        }
        if (contains(code, "token_expired") || contains(code, "invalid_token")) {
            return KeldraAPIError::tokenExpired();
        }
        // An unrecognised 401 on sign-in means wrong credentials; anywhere else it is treated as
        // an expired token.
        if (path == "/api/auth/token") {
            return KeldraAPIError::invalidCredentials(message);
        }
        return KeldraAPIError::tokenExpired();
    case 403:
        if (code == "keldra_geo_blocked") {
            return KeldraAPIError::geoBlocked(lowered(stringMember(parsed, "geo")) == "destroyed");
        }
        // The order sets precedence: suspension, then missing subscription, then the generic
        // "forbidden" code, then the path-based cases.
        if (boolean("suspended") == true || code == "keldra_suspended") {
            return KeldraAPIError::keldraSuspended();
        }
        if (boolean("has_subscription") == false ||
            contains(lowered(message), "no active keldra subscription")) {
            return KeldraAPIError::noSubscription();
        }
        if (code == "forbidden") {
            return KeldraAPIError::accountDisabled();
        }
        if (path == "/api/keldra/upload-confirm") {
            return KeldraAPIError::uploadRefused(message.empty() ? "The portal refused this upload."
                                                                 : message);
        }
        if (path.starts_with("/api/keldra")) {
            return KeldraAPIError::accessDenied(message);
        }
        return KeldraAPIError::server(403, message);
    case 404:
        // A JSON 404 whose message names a missing route is a missing endpoint, and any other JSON
        // 404 is a missing record. A non-JSON 404 is always treated as a missing endpoint.
        if (isObject) {
            const std::string lower = lowered(message);
            if (contains(lower, "could not be found") && contains(lower, "route")) {
                return KeldraAPIError::endpointMissing(std::string(path));
            }
            return KeldraAPIError::notFound();
        }
        return KeldraAPIError::endpointMissing(std::string(path));
    case 405:
        return KeldraAPIError::endpointMissing(std::string(path));
    case 409:
        if (code == "already_confirmed") {
            return KeldraAPIError::alreadyConfirmed();
        }
        return KeldraAPIError::conflict(message);
    case 400:
    case 413:
    case 422: {
        // Takes the first non-empty, all-string message list in the order the portal wrote it,
        // skipping fields with mixed or empty entries. Example: {"errors":{"name":["Too long"]}}
        // gives rejected("Too long").
        if (auto errors = parsed.find("errors"); errors != parsed.end() && errors->is_object()) {
            for (const auto& [field, value] : errors->items()) {
                (void)field;
                if (value.is_array() && !value.empty() &&
                    std::all_of(value.begin(), value.end(), [](const auto& e) { return e.is_string(); })) {
                    return KeldraAPIError::rejected(value.front().template get<std::string>());
                }
            }
        }
        return KeldraAPIError::rejected(message.empty() ? "The portal refused this request." : message);
    }
    default:
        return KeldraAPIError::server(static_cast<int>(status), message);
    }
}

Bytes KeldraAPI::unwrapDataEnvelope(const Bytes& body) {
    const Json parsed = parseJson(body);
    const Json& content = envelopeContent(parsed);
    // The addresses match only when envelopeContent found no envelope. In that case the original
    // bytes come back untouched; otherwise only the inner content is serialised anew.
    if (&content == &parsed) {
        return body;
    }
    return toBytes(content.dump());
}

// The country check

void KeldraAPI::ensureGeoAllowed(bool force, const CancelToken& cancel) {
    // Rule and cached lookup are copied under the lock, which is released before any network
    // lookup.
    GeoGuard::Rule rule;
    std::optional<LastCountry> last;
    {
        std::lock_guard lock(mutex_);
        rule = geo_;
        last = lastCountry_;
    }
    // With the rule off, nothing is looked up and no cache is written.
    if (rule.kind == GeoGuard::Rule::Kind::off) {
        return;
    }
    std::string code;
    // age is the number of seconds since the cached lookup. With no cache it stays 0, but the
    // check below still forces a lookup because last is empty.
    const double age = last ? std::chrono::duration_cast<Seconds>(clock_.now() - last->at).count() : 0;
    // A lookup from the future (the clock was set back) is not trusted.
    if (!force && last && age < 20 && age >= 0) {
        code = last->code;
    } else {
        const auto found = GeoGuard::fetchCountry(session_, cancel);
        throwIfCancelled(cancel);
        if (!found) {
            // Under any rule other than off, a failed lookup refuses the request rather than
            // proceeding with an unknown country.
            throw KeldraAPIError::transport("Couldn't confirm this computer's location, so the Keldra wasn't "
                                            "contacted (its country rule is set to Destroy).");
        }
        code = *found;
        // Only a successful fresh lookup refreshes the cache, stamped with the injected clock's
        // time.
        std::lock_guard lock(mutex_);
        lastCountry_ = LastCountry{code, clock_.now()};
    }
    if (rule.refuses(code)) {
        throw KeldraAPIError::geoRisk(code);
    }
}

} // namespace keldra
