/*
 * Parses, serialises and hands out injected faults, and keeps request statistics per endpoint.
 * Faults are added to a FaultPlan list. Each request calls take for the first fault naming its
 * endpoint, which uses up a skip or one count. A fault marked hold then parks its request in hold
 * until clear bumps the clearing counter or releaseHolds frees every waiter. PortalStats counts
 * requests by endpoint, sums bytes moved and keeps a bounded log. Each class guards all of its
 * state with its own mutex.
 */
#include "localportal/FaultPlan.h"

namespace keldra::localportal {

Fault Fault::fromJson(const nlohmann::json& json) {
    Fault f;
    f.endpoint = json.at("endpoint").get<std::string>();
    f.status = json.value("status", 0);
    // A null body counts as absent. A non-string body, such as an object, is stored as its JSON
    // text, so toJson gives it back as a string.
    if (json.contains("body") && !json["body"].is_null()) {
        f.body = json["body"].is_string() ? json["body"].get<std::string>() : json["body"].dump();
    }
    f.contentType = json.value("content_type", std::string());
    // A number such as 30 is stored as the text "30", which becomes the header value as it stands.
    if (json.contains("retry_after") && !json["retry_after"].is_null()) {
        f.retryAfter = json["retry_after"].is_string() ? json["retry_after"].get<std::string>()
                                                       : json["retry_after"].dump();
    }
    // Without a count the fault fires once and is then removed by take.
    f.count = json.value("count", 1);
    f.skip = json.value("skip", 0);
    f.latencyMs = json.value("latency_ms", 0);
    f.drop = json.value("drop", false);
    f.afterHandler = json.value("after_handler", false);
    f.mangleName = json.value("mangle_name", std::string());
    f.route404 = json.value("route_404", std::string());
    f.hold = json.value("hold", false);
    // Validation runs only after every field is read. An unknown name throws invalid_argument, so
    // the caller gets no fault at all.
    if (!f.mangleName.empty() && f.mangleName != "alter" && f.mangleName != "truncate" &&
        f.mangleName != "unsealed") {
        throw std::invalid_argument("mangle_name must be alter, truncate or unsealed");
    }
    if (!f.route404.empty() && f.route404 != "html" && f.route404 != "json") {
        throw std::invalid_argument("route_404 must be html or json");
    }
    return f;
}

nlohmann::json Fault::toJson() const {
    nlohmann::json json{{"endpoint", endpoint},
                        {"status", status},
                        {"count", count},
                        {"skip", skip},
                        {"latency_ms", latencyMs},
                        {"drop", drop},
                        {"after_handler", afterHandler}};
    // Optional fields appear only when set, and heldFrom is never written, so a fault read back
    // from this JSON starts with heldFrom 0.
    if (body) {
        json["body"] = *body;
    }
    if (retryAfter) {
        json["retry_after"] = *retryAfter;
    }
    if (!contentType.empty()) {
        json["content_type"] = contentType;
    }
    if (!mangleName.empty()) {
        json["mangle_name"] = mangleName;
    }
    if (!route404.empty()) {
        json["route_404"] = route404;
    }
    if (hold) {
        json["hold"] = true;
    }
    return json;
}

void FaultPlan::add(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultPlan::clear() {
    {
        std::lock_guard lock(mutex_);
        faults_.clear();
        // Bumping the counter is what frees held requests: each waiter compares it with the value
        // recorded when its fault fired.
        ++clears_;
    }
    // Notifying after the lock is released means woken waiters need not block on it straight away.
    cleared_.notify_all();
}

void FaultPlan::hold(const Fault& fault) {
    std::unique_lock lock(mutex_);
    ++held_;
    // Waits until the plan has been cleared since this fault fired, or until releaseHolds. A clear
    // before the firing does not count, because heldFrom already holds that later count. held_
    // tracks the waiters for heldCount.
    cleared_.wait(lock, [&] { return released_ || clears_ != fault.heldFrom; });
    --held_;
}

void FaultPlan::releaseHolds() {
    {
        std::lock_guard lock(mutex_);
        // released_ is never reset here, so every later hold also returns at once.
        released_ = true;
    }
    cleared_.notify_all();
}

std::size_t FaultPlan::heldCount() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::optional<Fault> FaultPlan::take(const std::string& endpoint) {
    std::lock_guard lock(mutex_);
    // Only the first fault for the endpoint is considered; later ones for it wait until it is used
    // up.
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->endpoint != endpoint) {
            continue;
        }
        // Each skip lets one matching request through unfaulted. With skip 1 and count 2, the
        // first request passes, the second and third fire, and the fault is then removed.
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        // A copy is returned, so the caller keeps it after erasure; heldFrom records the clearing
        // count at this moment.
        Fault fired = *it;
        fired.heldFrom = clears_;
        // A count of -1 or 0 is never decremented, so such a fault fires on every matching request
        // until the plan is cleared.
        if (it->count > 0 && --it->count == 0) {
            faults_.erase(it);
        }
        return fired;
    }
    return std::nullopt;
}

nlohmann::json FaultPlan::toJson() const {
    std::lock_guard lock(mutex_);
    auto list = nlohmann::json::array();
    for (const auto& fault : faults_) {
        list.push_back(fault.toJson());
    }
    return list;
}

void PortalStats::record(nlohmann::json entry) {
    std::lock_guard lock(mutex_);
    // Entries without an endpoint are counted under "unknown".
    ++counts_[entry.value("endpoint", std::string("unknown"))];
    log_.push_back(std::move(entry));
    // The log keeps only the newest logLimit entries, dropping the oldest; counts_ is not trimmed
    // along with it.
    if (log_.size() > logLimit) {
        log_.pop_front();
    }
}

void PortalStats::addBytesIn(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    bytesIn_ += bytes;
}

void PortalStats::addBytesOut(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    bytesOut_ += bytes;
}

void PortalStats::addGeoWipe() {
    std::lock_guard lock(mutex_);
    ++geoWipes_;
}

void PortalStats::reset() {
    std::lock_guard lock(mutex_);
    counts_.clear();
    bytesIn_ = 0;
    bytesOut_ = 0;
    geoWipes_ = 0;
    log_.clear();
}

nlohmann::json PortalStats::snapshot() const {
    std::lock_guard lock(mutex_);
    return {
        {"requests", counts_}, {"bytes_in", bytesIn_}, {"bytes_out", bytesOut_}, {"geo_wipes", geoWipes_}};
}

nlohmann::json PortalStats::requests(const std::string& endpoint) const {
    std::lock_guard lock(mutex_);
    auto list = nlohmann::json::array();
    for (const auto& entry : log_) {
        // An empty endpoint returns the whole log, oldest first.
        if (endpoint.empty() || entry.value("endpoint", std::string()) == endpoint) {
            list.push_back(entry);
        }
    }
    return list;
}

} // namespace keldra::localportal
