// Keyring items a sign-out could not remove: kept on a list in the user defaults until the keyring lets them
// go, so a later start never signs in from them and the user is told what is still there.

#include "app/model/AppModel.h"
#include "core/secrets/KeychainItems.h"

#include <algorithm>
#include <fmt/format.h>

namespace keldra {

namespace {

// Key in the user defaults holding the list as a JSON array of account names.
constexpr const char* leftoversKey = "keyringLeftovers";

bool contains(const std::vector<std::string>& accounts, std::string_view account) {
    return std::find(accounts.begin(), accounts.end(), account) != accounts.end();
}

} // namespace

// Reads the stored list. A missing key or a non-array value gives an empty list, and non-string
// entries and repeats are dropped, so a stored ["a", 3, "a", "b"] reads as ["a", "b"].
std::vector<std::string> AppModel::keyringLeftovers() const {
    std::vector<std::string> accounts;
    if (auto stored = services_.defaults.value(leftoversKey); stored && stored->is_array()) {
        for (const auto& account : *stored) {
            if (account.is_string() && !contains(accounts, account.get<std::string>())) {
                accounts.push_back(account.get<std::string>());
            }
        }
    }
    return accounts;
}

// An empty list removes the key rather than storing an empty array, so the key is present only
// while something is left over.
void AppModel::saveKeyringLeftovers(const std::vector<std::string>& accounts) {
    if (accounts.empty()) {
        services_.defaults.remove(leftoversKey);
    } else {
        services_.defaults.setValue(leftoversKey, nlohmann::json(accounts));
    }
}

// Called after the keyring wrote or removed this account. Saves only when the account was listed,
// so a plain success writes nothing.
void AppModel::keyringItemReplaced(const std::string& account) {
    std::vector<std::string> accounts = keyringLeftovers();
    if (contains(accounts, account)) {
        std::erase(accounts, account);
        saveKeyringLeftovers(accounts);
    }
}

QCoro::Task<std::vector<std::string>> AppModel::removeKeyringItems(WorkGuard guard,
                                                                   std::vector<std::string> accounts) {
    // Earlier leftovers join this removal, so each sign-out retries everything still listed.
    for (const std::string& earlier : keyringLeftovers()) {
        if (!contains(accounts, earlier)) {
            accounts.push_back(earlier);
        }
    }
    // The lambda takes its own copy of the accounts because it runs on the keyring lane. It
    // returns the accounts whose removal failed.
    auto removing = onKeyring(std::move(guard), [&secrets = services_.secrets, accounts] {
        std::vector<std::string> kept;
        for (const std::string& account : accounts) {
            if (!secrets.remove(account)) {
                kept.push_back(account);
            }
        }
        return kept;
    });
    std::vector<std::string> kept = co_await removing;
    // Leftovers listed meanwhile (a later sign-out) stay listed; what was removed now leaves the list.
    std::vector<std::string> listed = keyringLeftovers();
    std::erase_if(listed, [&](const std::string& account) { return contains(accounts, account); });
    // Example: listed [k] before; tried [s, k]; s removed, k refused; a later sign-out listed x
    // meanwhile. Listed reads [k, x], the erase leaves [x], and the append gives [x, k].
    listed.insert(listed.end(), kept.begin(), kept.end());
    saveKeyringLeftovers(listed);
    co_return listed;
}

// Only two kinds are told apart: the session account, and any account starting with the key
// prefix. Both give the two quoted labels and "them"; otherwise one quoted label and "it" fill {0}
// and {1}.
std::string AppModel::leftoverText(const std::vector<std::string>& accounts) {
    const bool session = contains(accounts, sessionAccount);
    const bool key = std::any_of(accounts.begin(), accounts.end(), [](const std::string& account) {
        return account.starts_with(keldraKeyAccountPrefix);
    });
    std::string items;
    if (session && key) {
        items = fmt::format("\"{}\" and \"{}\"", sessionLabel, keldraKeyLabel);
    } else {
        items = fmt::format("\"{}\"", session ? sessionLabel : keldraKeyLabel);
    }
    const char* them = session && key ? "them" : "it";
    return fmt::format(
        "You're signed out, but the keyring didn't remove {0}. Keldra removes {1} when it starts or you sign "
        "in with the keyring unlocked, and never signs in from {1}. You can also remove {1} with your "
        "keyring "
        "app.",
        items, them);
}

} // namespace keldra
