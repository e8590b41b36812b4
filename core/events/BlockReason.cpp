/*
 * Turns each kind of block into the title and explanation the user sees, and decides which blocks
 * a fresh status read can lift. Both text methods dispatch over the variant with std::visit and
 * one lambda per case, merged into a single callable by Overloaded, so adding a case to Value
 * without a lambda here stops the visit from compiling. Some texts carry data from the case: the
 * missing feature's name, the service's own refusal text, the region's display name, and whether
 * the country rule wiped the account's data.
 */
#include "core/events/BlockReason.h"

#include "core/events/RegionNames.h"

namespace keldra {

namespace {
// Inherits every lambda's call operator so overload resolution picks the handler by case type;
// C++20 aggregate deduction lets Overloaded{...} work without a deduction guide.
template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
} // namespace

std::string BlockReason::title() const {
    // Every handler is declared to return std::string because std::visit needs one common return
    // type; the ternary below would otherwise yield const char*.
    return std::visit(Overloaded{
                          [](const ServerNotReady&) -> std::string { return "Backups unavailable"; },
                          [](const AccessDenied&) -> std::string { return "Access refused"; },
                          [](const GeoBlocked& c) -> std::string {
                              // The same destroyed flag also decides liftedByStatus.
                              return c.destroyed ? "Keldra wiped" : "Blocked by country rule";
                          },
                          [](const GeoRisk&) -> std::string { return "Paused for safety"; },
                          [](const SignedOut&) -> std::string { return "Signed out"; },
                          [](const Suspended&) -> std::string { return "Keldra suspended"; },
                          [](const NoPlan&) -> std::string { return "No Keldra plan"; },
                          [](const AccountDisabled&) -> std::string { return "Account disabled"; },
                          [](const Offline&) -> std::string { return "Waiting for network"; },
                      },
                      value_);
}

std::string BlockReason::message() const {
    return std::visit(
        Overloaded{
            [](const ServerNotReady& c) {
                return "The Keldra service doesn't support " + c.feature +
                       " yet. Your files are safe; backups resume once it does.";
            },
            [](const AccessDenied& c) {
                // An empty service text falls back to a generic sentence; either way the advice is
                // appended, so "Denied." becomes "Denied. Check your ...".
                const std::string text =
                    c.text.empty() ? std::string("The Keldra refused access from this connection.") : c.text;
                return text + " Check your Keldra's country rules on the web, then try again.";
            },
            [](const GeoBlocked& c) -> std::string {
                // A wiped account cannot be reached again from here, so the text sends the user to
                // set it up anew instead of suggesting a VPN change.
                if (c.destroyed) {
                    return "Your Keldra's country rule wiped it after access from a blocked country. Set the "
                           "Keldra up again on the web, then restart backups here.";
                }
                return "Your Keldra's country rule blocks access from this connection. If you're on a VPN, "
                       "switch to a server in an allowed country.";
            },
            [](const GeoRisk& c) {
                // The code is shown through regionName rather than as the raw code.
                return "This computer is connecting from " + regionName(c.regionCode) +
                       ". Your Keldra's country rule is set to Destroy for there, so the app won't contact "
                       "the "
                       "Keldra. Disconnect the VPN or switch to a server in another country; backups resume "
                       "on "
                       "their own.";
            },
            [](const SignedOut&) -> std::string {
                return "Sign in again to continue. Your backup progress is kept.";
            },
            [](const Suspended&) -> std::string {
                return "Your keldra has been suspended. Please contact support.";
            },
            [](const NoPlan&) -> std::string {
                return "This account doesn't include Keldra storage. Choose a Keldra plan or a bundle such "
                       "as "
                       "Orlivane Plenum to start backing up.";
            },
            [](const AccountDisabled&) -> std::string {
                return "This account has been disabled. Please contact support.";
            },
            [](const Offline&) -> std::string {
                return "Backups resume automatically when your computer is back online.";
            },
        },
        value_);
}

// A country block lifts only when it left the data whole; a wiped one needs a new setup first. Of
// the rest only NoPlan and Suspended lift; SignedOut, Offline and the others return false.
bool BlockReason::liftedByStatus() const {
    if (const auto* geo = get<GeoBlocked>()) {
        return !geo->destroyed;
    }
    return is<NoPlan>() || is<Suspended>();
}

} // namespace keldra
