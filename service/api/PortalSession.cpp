/*
 * Sends HTTP requests to the portal through libcurl and returns each answer whatever its status.
 * The constructor trims the base URL and sets up a share handle, guarded by one mutex per kind of
 * shared data, so connections, name look-ups and TLS sessions are reused across transfers. send
 * builds the target with url and refuses any address isPermittedPortalURL rejects. It then sets up
 * a fresh easy handle whose body, header and progress callbacks all write into one TransferState
 * on send's stack. Free helpers percent-encode path segments and query components.
 */
#include "service/api/PortalSession.h"

#include "keldra/BuildVersion.h"
#include "service/api/CurlHandles.h"
#include "service/api/TransferFailureText.h"
#include "service/types/PortalLinks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace keldra {

// A function-local static is initialised once even under concurrent calls, so curl_global_init
// runs at most once however many sessions are created.
void ensureCurlInitialised() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// Names compare case-insensitively, and a later match overwrites an earlier one. For
// "Content-Type: a" then "content-type: b" the result is "b"; with no match it is nullopt.
std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(),
                       [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); })) {
            found = value;
        }
    }
    return found;
}

namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

// Each other byte becomes '%' plus its high and low nibble in uppercase hex: a space (0x20) gives
// "%20" and '/' (0x2F) gives "%2F". With encodeDots set, '.' becomes "%2E" too.
std::string percentEncode(std::string_view text, bool encodeDots) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (isUnreserved(c) && !(encodeDots && c == '.')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

// The share handle's locks: libcurl asks for one lock per kind of shared data.
struct ShareLocks {
    // Indexed by the curl_lock_data value; CURL_LOCK_DATA_LAST is one past the largest.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes;
};

// The access kind is ignored, so shared and exclusive requests both take the same exclusive mutex.
void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<ShareLocks*>(user)->mutexes[static_cast<size_t>(data)].lock();
}
void unlockShare(CURL*, curl_lock_data data, void* user) {
    static_cast<ShareLocks*>(user)->mutexes[static_cast<size_t>(data)].unlock();
}

// All three callbacks get this as their user pointer; it lives on send's stack until
// curl_easy_perform returns.
struct TransferState {
    HTTPResponse response;
    const CancelToken* cancel = nullptr;
    CURL* handle = nullptr;
    std::size_t maxBody = 0;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    const size_t length = size * count;
    // The announced length is checked only while nothing is stored yet. With maxBody 4 MiB and a
    // Content-Length of 5 MiB, the transfer stops before any byte is kept.
    if (state->response.body.empty()) {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(state->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0 && static_cast<std::uint64_t>(announced) > state->maxBody) {
            state->tooLarge = true;
            return 0; // ends the transfer with a write error
        }
    }
    // body.size() never exceeds maxBody, so the subtraction cannot wrap. With maxBody 10, 8 bytes
    // held and a 3-byte chunk, 3 > 2 stops the transfer.
    if (length > state->maxBody - state->response.body.size()) {
        state->tooLarge = true;
        return 0;
    }
    state->response.body.insert(state->response.body.end(), data, data + length);
    return length;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Each header line arrives with its CRLF. The blank line that ends a block has no colon and is
// skipped.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new status line (after a 100 Continue or a redirect) starts a new header block.
        state->response.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        // The split is at the first colon only, so a value such as "12:30:00" keeps its colons;
        // both sides are trimmed.
        state->response.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return length;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* state = static_cast<TransferState*>(user);
    // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. cancel must be set, as
    // send does before the transfer.
    return state->cancel->stop_requested() ? 1 : 0;
}

// The transfer failure in the words the user sees.
std::string describe(CURLcode code) {
    return transferFailureText(code, "The portal address is not valid.");
}

// Zero, negatives and NaN give 1, because a 0 would switch these libcurl limits off. Other values
// are capped at a day and rounded up: 0.2 gives 1 and 1e9 gives 86400.
long wholeSeconds(double seconds) {
    if (!(seconds > 0)) {
        return 1;
    }
    return static_cast<long>(std::ceil(std::min(seconds, 86400.0)));
}

} // namespace

// locks is declared before share, so share is destroyed first and its cleanup can still take the
// locks it points to.
struct PortalSession::Shared {
    ShareLocks locks;
    CurlShare share;
};

PortalSession::PortalSession(std::string baseURL)
    : baseURL_(std::move(baseURL)), shared_(std::make_unique<Shared>()) {
    while (!baseURL_.empty() && baseURL_.back() == '/') {
        baseURL_.pop_back();
    }
    ensureCurlInitialised();
    shared_->share.reset(curl_share_init());
    // If curl_share_init fails, the session still works with unshared connections; send checks
    // share before attaching it.
    if (shared_->share) {
        CURLSH* share = shared_->share.get();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(share, CURLSHOPT_USERDATA, &shared_->locks);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
}

PortalSession::~PortalSession() = default;

std::string PortalSession::userAgent() {
    return std::string("Orlivane-Keldra-macOS/") + keldra::build::shortVersion;
}

// The path is appended as given, so callers encode segments themselves. For path "files" and query
// {("q","a b")} the result is base + "/files?q=a%20b".
std::string PortalSession::url(std::string_view path, const QueryItems& query) const {
    std::string out = baseURL_;
    if (!path.starts_with('/')) {
        out.push_back('/');
    }
    out.append(path);
    if (!query.empty()) {
        out.push_back('?');
        bool first = true;
        for (const auto& [name, value] : query) {
            if (!first) {
                out.push_back('&');
            }
            first = false;
            out += encodeQueryComponent(name) + "=" + encodeQueryComponent(value);
        }
    }
    return out;
}

HTTPResponse PortalSession::send(const Request& request, const CancelToken& cancel) {
    if (cancel.stop_requested()) {
        throw TransferError("Cancelled.", true);
    }
    const std::string target = url(request.path, request.query);
    if (!isPermittedPortalURL(target)) {
        // Tokens, passwords and verifiers never go out in clear text beyond this computer.
        throw TransferError("The portal address isn't secure, so nothing was sent.", false);
    }

    CurlEasy easy(curl_easy_init());
    if (!easy) {
        throw TransferError("The request could not be prepared.", false);
    }
    CURL* h = easy.get();
    CurlHeaderList headers;
    // The && stops appending after the first failure, and any failure aborts before a transfer
    // starts.
    bool headersOk =
        headers.append("Accept: application/json") && headers.append(("User-Agent: " + userAgent()).c_str());
    for (const auto& line : request.headers) {
        headersOk = headersOk && headers.append(line.c_str());
    }
    if (!headersOk) {
        throw TransferError("The request could not be prepared.", false);
    }

    TransferState state;
    state.cancel = &cancel;
    state.handle = h;
    state.maxBody = request.maxAnswerBytes;

    // target, headers and request.body are read by libcurl during perform, not copied here, so
    // they must stay alive until perform returns; they do, as locals or caller-owned data.
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, so a 3xx comes back to the caller as the answer.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (shared_->share) {
        curl_easy_setopt(h, CURLOPT_SHARE, shared_->share.get());
    }
    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    }
    // Idle time: abort when fewer than one byte a second moves for the whole interval.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, wholeSeconds(request.idleTimeoutSeconds));
    // With LOW_SPEED_TIME, the transfer ends when under 1 byte a second moves for the idle
    // interval.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, wholeSeconds(request.idleTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, wholeSeconds(request.totalTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);

    const CURLcode code = curl_easy_perform(h);
    // Cancellation is checked first, so any failure while a stop is requested reads as cancelled,
    // not as a network fault.
    if (code == CURLE_ABORTED_BY_CALLBACK || (code != CURLE_OK && cancel.stop_requested())) {
        throw TransferError("Cancelled.", true);
    }
    // The size check comes before the code check because onBody's zero return surfaces as
    // CURLE_WRITE_ERROR, which would otherwise read as a plain failure.
    if (state.tooLarge) {
        throw TransferError("The portal's answer was larger than any it sends.", false, true);
    }
    if (code != CURLE_OK) {
        throw TransferError(describe(code), false);
    }
    // A status of 0 means the peer answered with something other than HTTP; the caller decides.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &state.response.status);
    return std::move(state.response);
}

// "." and ".." become "%2E" and "%2E%2E", while "a.b" keeps its dot and an empty string stays
// empty.
std::string encodePathSegment(std::string_view text) {
    const bool onlyDots = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
    return percentEncode(text, onlyDots);
}

std::string encodeQueryComponent(std::string_view text) {
    return percentEncode(text, false);
}

} // namespace keldra
