// The account's country rule: kept in the user defaults under the account's scope key, read at each
// account's load and written whenever the portal reports a new one.
#include "app/model/AppModel.h"

#include <algorithm>
#include <cctype>

namespace keldra {

namespace {

std::string upperAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

void AppModel::loadGeoRule(const std::string& scopeKey) {
    std::set<std::string> codes;
    if (auto stored = services_.defaults.value("geoRule.codes." + scopeKey); stored && stored->is_array()) {
        for (const auto& code : *stored) {
            if (code.is_string()) {
                codes.insert(upperAscii(code.get<std::string>()));
            }
        }
    }
    const std::optional<nlohmann::json> kind = services_.defaults.value("geoRule.kind." + scopeKey);
    GeoGuard::Rule rule;
    if (kind == nlohmann::json("block") && !codes.empty()) {
        rule = GeoGuard::Rule::block(std::move(codes));
    } else if (kind == nlohmann::json("allowOnly") && !codes.empty()) {
        rule = GeoGuard::Rule::allowOnly(std::move(codes));
    }
    setGeoRule(rule);
    // The client checks the country again before its next request.
    services_.api->setGeo(rule);
    services_.api->clearLastCountry();
}

void AppModel::applyGeoRule(const GeoGuard::Rule& rule) {
    if (rule == geoRule_) {
        return;
    }
    setGeoRule(rule);
    const auto scope = sessionScopeKey();
    if (!scope) {
        return;
    }
    const std::string kindKey = "geoRule.kind." + *scope;
    const std::string codesKey = "geoRule.codes." + *scope;
    if (rule.kind == GeoGuard::Rule::Kind::off) {
        services_.defaults.remove(kindKey);
        services_.defaults.setValue(codesKey, nlohmann::json::array());
        return;
    }
    services_.defaults.setValue(kindKey, rule.kind == GeoGuard::Rule::Kind::block ? "block" : "allowOnly");
    // A std::set is already in ascending order.
    services_.defaults.setValue(
        codesKey, nlohmann::json(std::vector<std::string>(rule.codes.begin(), rule.codes.end())));
}

} // namespace keldra
