/*
 * Implements the portal's endpoint calls on top of request(). Each call builds a query or JSON
 * body, sends it (sign-in unauthenticated with no 429 resends, the rest with four) and decodes the
 * answer into its response type. status() and account() feed any reported country rule into the
 * shared rule and drop the cached country. listAllFiles walks the paged /files/all listing and
 * records in hasAllFilesEndpoint_ whether that worked, falling back to the folder listing when the
 * route is missing, a page fails to decode or a page can't be trusted. The verifier calls treat an
 * absent verifier as nullopt and accept several answer shapes.
 */
#include "core/text/Utf8Text.h"
#include "service/api/AnswerDecoding.h"
#include "service/api/KeldraAPI.h"
#include "service/types/ServerDate.h"

#include <algorithm>

namespace keldra {

using Json = nlohmann::json;

namespace {

// Passed as maxAttempts: up to four resends after a 429 before rateLimited is thrown.
constexpr int standardAttempts = 4;
// Upper bound on pages requested, so a portal that keeps claiming more pages cannot keep the loop
// going indefinitely.
constexpr std::int64_t lastPageToRequest = 10000;

// Only these kinds mean the paged listing isn't served properly. Auth, rate-limit and transport
// errors propagate instead of switching to the fallback.
bool isFallbackError(const KeldraAPIError& error) {
    using Kind = KeldraAPIError::Kind;
    return error.kind() == Kind::endpointMissing || error.kind() == Kind::decoding ||
           error.kind() == Kind::notFound;
}

// A paged answer the listing can trust: it names its files, its page numbers and each file's folder.
bool isUsablePage(const KeldraAllFilesPage& page) {
    // "files" is preferred over "data" when both are present.
    const auto& files = page.files ? page.files : page.data;
    if (!files) {
        return false;
    }
    // At least one page number, at top level or inside meta, must be present for the page to be
    // trusted.
    const bool numbered =
        page.currentPage || page.lastPage || (page.meta && (page.meta->currentPage || page.meta->lastPage));
    if (!numbered) {
        return false;
    }
    // Every file needs a folder id because the caller keeps only files of the requested folder; an
    // empty list passes.
    return std::all_of(files->begin(), files->end(),
                       [](const KeldraFile& f) { return f.folderId.has_value(); });
}

// Top-level numbers win over meta's, each on its own, so current may come from the top and last
// from meta. Example: current 2, last 3 means more pages; 3 and 3 means done. Without both
// numbers, a next page URL decides.
bool hasMorePages(const KeldraAllFilesPage& page) {
    std::optional<FlexInt> current = page.currentPage;
    std::optional<FlexInt> last = page.lastPage;
    if (!current && page.meta) {
        current = page.meta->currentPage;
    }
    if (!last && page.meta) {
        last = page.meta->lastPage;
    }
    if (current && last) {
        return current->value < last->value;
    }
    return page.nextPageUrl.has_value();
}

} // namespace

std::string KeldraAPI::filePath(const FlexID& id) {
    if (id.raw.empty()) {
        // "/api/keldra/files/" alone would address the whole collection.
        throw KeldraAPIError::notFound();
    }
    return "/api/keldra/files/" + encodePathSegment(id.raw);
}

void KeldraAPI::adoptGeoRule(bool reported, const std::optional<GeoRuleInfo>& rule) {
    // An answer that didn't report a rule leaves the current one alone. A reported rule, even an
    // empty optional, replaces it through ruleFrom, and the cached country is dropped so the next
    // check looks again.
    if (!reported) {
        return;
    }
    const GeoGuard::Rule converted = GeoGuard::ruleFrom(rule);
    std::lock_guard lock(mutex_);
    geo_ = converted;
    lastCountry_.reset();
}

AuthTokenResponse KeldraAPI::signIn(const std::string& email, const std::string& password,
                                    const std::string& deviceName,
                                    const std::optional<std::string>& twoFactorCode,
                                    const CancelToken& cancel) {
    Json body = {{"email", email}, {"password", password}, {"device_name", deviceName}};
    // An empty code is left out rather than sent as an empty string.
    if (twoFactorCode && !twoFactorCode->empty()) {
        body["two_factor_code"] = *twoFactorCode;
    }
    // Unauthenticated with maxAttempts 0: a 429 throws rateLimited at once, and an unrecognised
    // 401 maps to invalidCredentials.
    const auto answer = request("POST", "/api/auth/token", {}, body, false, 0, cancel);
    return answer::decode<AuthTokenResponse>(answer.body, false, "AuthTokenResponse");
}

RefreshResponse KeldraAPI::refreshToken(const CancelToken& cancel) {
    // An empty JSON object is sent as the body, so "{}" and a JSON Content-Type go out.
    const auto answer =
        request("POST", "/api/auth/refresh", {}, Json::object(), true, standardAttempts, cancel);
    return answer::decode<RefreshResponse>(answer.body, false, "RefreshResponse");
}

AccountInfo KeldraAPI::account(const CancelToken& cancel) {
    const auto answer = request("GET", "/api/account", {}, std::nullopt, true, standardAttempts, cancel);
    Json parsed = answer::parseJson(answer.body);
    // A non-object answer becomes an empty object, so AccountInfo::parse always receives an
    // object.
    if (!parsed.is_object()) {
        parsed = Json::object();
    }
    AccountInfo info = AccountInfo::parse(parsed);
    adoptGeoRule(info.geoRuleReported, info.geoRule);
    return info;
}

KeldraStatus KeldraAPI::status(const CancelToken& cancel) {
    const auto answer =
        request("GET", "/api/keldra/status", {}, std::nullopt, true, standardAttempts, cancel);
    KeldraStatus status = answer::decode<KeldraStatus>(answer.body, true, "KeldraStatus");
    adoptGeoRule(status.geoRuleReported, status.geoRule);
    return status;
}

KeldraListing KeldraAPI::listFiles(const std::optional<FlexID>& folderId, const CancelToken& cancel) {
    QueryItems query;
    if (folderId) {
        query.emplace_back("folder_id", folderId->raw);
    }
    const auto answer =
        request("GET", "/api/keldra/files", query, std::nullopt, true, standardAttempts, cancel);
    return answer::decode<KeldraListing>(answer.body, true, "KeldraListing");
}

std::vector<KeldraFile> KeldraAPI::listFallback(const FlexID& folderId, const CancelToken& cancel) {
    KeldraListing listing = listFiles(folderId, cancel);
    std::vector<KeldraFile> out;
    for (auto& file : listing.files) {
        // Files without a folder id are kept here, unlike in the paged path, which drops them;
        // files with a matching id are kept too.
        if (!file.folderId || *file.folderId == folderId) {
            out.push_back(std::move(file));
        }
    }
    return out;
}

std::vector<KeldraFile> KeldraAPI::listAllFiles(const FlexID& folderId,
                                                const std::optional<SystemTime>& updatedSince,
                                                const CancelToken& cancel,
                                                const std::function<void(std::size_t)>& onPage) {
    // A known false goes straight to the folder listing; an unknown or true flag tries the paged
    // listing first.
    if (hasAllFilesEndpoint() == false) {
        return listFallback(folderId, cancel);
    }
    // Records the failure before falling back, so later calls on this client skip the paged
    // listing.
    const auto fallBack = [&] {
        {
            std::lock_guard lock(mutex_);
            hasAllFilesEndpoint_ = false;
        }
        return listFallback(folderId, cancel);
    };

    std::vector<KeldraFile> collected;
    for (std::int64_t page = 1;; ++page) {
        // page, per_page 1000 and the folder id go with every page; updated_since is added only
        // when given.
        QueryItems query{{"page", std::to_string(page)}, {"per_page", "1000"}, {"folder_id", folderId.raw}};
        if (updatedSince) {
            query.emplace_back("updated_since", formatInternetDateTime(*updatedSince));
        }
        KeldraAllFilesPage decoded;
        try {
            const auto answer =
                request("GET", "/api/keldra/files/all", query, std::nullopt, true, standardAttempts, cancel);
            decoded = answer::decode<KeldraAllFilesPage>(answer.body, false, "KeldraAllFilesPage");
        } catch (const KeldraAPIError& error) {
            // A fallback after some pages discards what was collected and returns the folder
            // listing in its place.
            if (isFallbackError(error)) {
                return fallBack();
            }
            throw;
        }
        if (!isUsablePage(decoded)) {
            return fallBack();
        }
        // isUsablePage has already confirmed that one of the two lists is present.
        auto& files = decoded.files ? *decoded.files : *decoded.data;
        const bool pageHadFiles = !files.empty();
        for (auto& file : files) {
            // Only files of the requested folder are kept, so onPage reports these and not every
            // file on the page.
            if (file.folderId && *file.folderId == folderId) {
                collected.push_back(std::move(file));
            }
        }
        if (onPage) {
            onPage(collected.size());
        }
        // Stops on an empty page, on no further pages, or at page 10000. Only a walk that finishes
        // this way records the endpoint as working. Example: lastPage 3 fetches pages 1 to 3 and
        // stops after 3.
        if (!(pageHadFiles && hasMorePages(decoded) && page < lastPageToRequest)) {
            std::lock_guard lock(mutex_);
            hasAllFilesEndpoint_ = true;
            return collected;
        }
    }
}

UploadURLResponse KeldraAPI::requestUploadURL(const std::string& mimeType, std::int64_t size,
                                              const CancelToken& cancel) {
    // The filename is always the fixed text "encrypted", whatever the file is.
    const Json body = {{"filename", "encrypted"}, {"mime_type", mimeType}, {"size_bytes", size}};
    const auto answer = request("POST", "/api/keldra/upload-url", {}, body, true, standardAttempts, cancel);
    return answer::decode<UploadURLResponse>(answer.body, true, "UploadURLResponse");
}

UploadConfirmResponse KeldraAPI::confirmUpload(const ConfirmRequest& confirm, const CancelToken& cancel) {
    // original_name is a fixed text, and checksum_sha256 carries the keyed checksum from
    // ConfirmRequest.
    const Json body = {{"s3_key", confirm.s3Key},
                       {"original_name", "encrypted-file"},
                       {"encrypted_name", confirm.encryptedName},
                       {"mime_type", confirm.mimeType},
                       {"size_bytes", confirm.sizeBytes},
                       {"encrypted_size_bytes", confirm.encryptedSizeBytes},
                       {"encryption_iv", confirm.encryptionIV},
                       {"checksum_sha256", confirm.keyedChecksum},
                       {"folder_id", confirm.folderId.jsonValue()}};
    const auto answer =
        request("POST", "/api/keldra/upload-confirm", {}, body, true, standardAttempts, cancel);
    return answer::decode<UploadConfirmResponse>(answer.body, true, "UploadConfirmResponse");
}

DownloadURLResponse KeldraAPI::requestDownloadURL(const FlexID& fileId, const CancelToken& cancel) {
    const Json body = {{"file_id", fileId.jsonValue()}};
    const auto answer = request("POST", "/api/keldra/download-url", {}, body, true, standardAttempts, cancel);
    return answer::decode<DownloadURLResponse>(answer.body, true, "DownloadURLResponse");
}

void KeldraAPI::deleteFile(const FlexID& id, const CancelToken& cancel) {
    request("DELETE", filePath(id), {}, std::nullopt, true, standardAttempts, cancel);
}

KeldraFolder KeldraAPI::createFolder(const std::string& name, const std::optional<FlexID>& parentId,
                                     const CancelToken& cancel) {
    // A missing parent is sent as JSON null, and color is always null.
    const Json body = {
        {"name", name}, {"parent_id", parentId ? parentId->jsonValue() : Json(nullptr)}, {"color", nullptr}};
    const auto answer = request("POST", "/api/keldra/folders", {}, body, true, standardAttempts, cancel);
    const Json parsed = answer::parseJson(answer.body);
    const Json& content = answer::envelopeContent(parsed);
    // Decodes the unwrapped content first. If that fails, it tries a "folder" member, and
    // otherwise rethrows the first decoding error.
    try {
        return answer::decode<KeldraFolder>(content, "KeldraFolder");
    } catch (const KeldraAPIError&) {
        // Some portals wrap the new folder as {"folder": {...}}.
        if (content.is_object()) {
            if (auto it = content.find("folder"); it != content.end()) {
                return answer::decode<KeldraFolder>(*it, "KeldraFolder");
            }
        }
        throw;
    }
}

std::optional<KeldraAPI::Verifier> KeldraAPI::fetchVerifier(const CancelToken& cancel) {
    Response answer;
    try {
        answer = request("GET", "/api/keldra/verifier", {}, std::nullopt, true, standardAttempts, cancel);
    } catch (const KeldraAPIError& error) {
        // A 404 record means the account has no verifier yet; every other error propagates.
        if (error.kind() == KeldraAPIError::Kind::notFound) {
            return std::nullopt;
        }
        throw;
    }
    // The status is passed on so that a 204 answer reads as no verifier.
    return parseVerifier(answer.http.status, answer.body);
}

std::optional<KeldraAPI::Verifier> KeldraAPI::parseVerifier(long status, const Bytes& body) {
    if (status == 204) {
        return std::nullopt;
    }
    const std::string text = trimWhitespace(
        toDisplayUtf8(std::string_view(reinterpret_cast<const char*>(body.data()), body.size())));
    const std::string prefix = "GET /api/keldra/verifier → HTTP " + std::to_string(status);
    // An empty body is a decoding error, and it leaves a diagnostic line naming the status.
    if (text.empty()) {
        std::lock_guard lock(mutex_);
        lastDiagnostic_ = prefix + " with an empty body";
        throw KeldraAPIError::decoding("verifier");
    }
    if (text == "null") {
        return std::nullopt;
    }
    // Parsed without exceptions; anything that isn't a JSON object is a decoding error with a
    // 160-character snippet recorded.
    const Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_object()) {
        std::lock_guard lock(mutex_);
        lastDiagnostic_ = prefix + ": " + firstCharacters(text, 160);
        throw KeldraAPIError::decoding("verifier");
    }
    const Json* object = &parsed;
    // An object under "data" is read in place of the outer one, and a null "data" means no
    // verifier. Any other "data" type leaves the outer object in use.
    if (auto data = parsed.find("data"); data != parsed.end()) {
        if (data->is_object()) {
            object = &*data;
        } else if (data->is_null()) {
            return std::nullopt;
        }
    }
    const auto isFalse = [&](const char* key) {
        auto it = object->find(key);
        return it != object->end() && it->is_boolean() && !it->get<bool>();
    };
    // Only an explicit boolean false counts; a missing flag doesn't hide the verifier.
    if (isFalse("exists") || isFalse("has_verifier")) {
        return std::nullopt;
    }
    auto verifierIt = object->find("verifier");
    // An absent, non-string or empty verifier means none is stored.
    if (verifierIt == object->end() || !verifierIt->is_string() ||
        verifierIt->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    const std::string verifier = verifierIt->get<std::string>();
    std::string iv;
    // "verifier_iv" is preferred over "iv"; neither, or an empty value, sends the verifier to the
    // combined-format parse below.
    if (auto it = object->find("verifier_iv"); it != object->end() && it->is_string()) {
        iv = it->get<std::string>();
    } else if (auto alt = object->find("iv"); alt != object->end() && alt->is_string()) {
        iv = alt->get<std::string>();
    }
    if (!iv.empty()) {
        return Verifier{verifier, iv};
    }
    // Older portals store "<iv>.<verifier>" in one text.
    const std::string_view whole = verifier;
    // Leading dots are skipped, then the text splits at the next dot. Example: "..abc.def" gives
    // iv "abc" and verifier "def", while "abc." has nothing after the dot and fails.
    if (const auto headStart = whole.find_first_not_of('.'); headStart != std::string_view::npos) {
        if (const auto dot = whole.find('.', headStart);
            dot != std::string_view::npos && dot + 1 < whole.size()) {
            return Verifier{std::string(whole.substr(dot + 1)),
                            std::string(whole.substr(headStart, dot - headStart))};
        }
    }
    throw KeldraAPIError::decoding("verifier without IV");
}

void KeldraAPI::storeVerifier(const std::string& verifier, const std::string& iv, const CancelToken& cancel) {
    const Json body = {{"verifier", verifier}, {"verifier_iv", iv}};
    try {
        request("POST", "/api/keldra/verifier", {}, body, true, standardAttempts, cancel);
    } catch (const KeldraAPIError& error) {
        // A 404 here means the portal offers no verifier storage, reported as a missing
        // "passphrase checks" endpoint.
        if (error.kind() == KeldraAPIError::Kind::notFound) {
            throw KeldraAPIError::endpointMissing("passphrase checks");
        }
        throw;
    }
}

} // namespace keldra
