// The key: checking for the account's verifier, unlocking, creating the first passphrase, keeping the key
// for unattended backups and locking.

#include "app/model/AppModel.h"
#include "app/model/KeyringTexts.h"
#include "core/codec/Base64.h"
#include "core/secrets/KeychainItems.h"
#include "restore/engine/WithRetry.h"
#include "service/api/BlockReasonMapping.h"

#include <algorithm>

namespace keldra {

namespace {

// The bytes sealed as the verifier when the first passphrase is created.
constexpr std::string_view verifierPlaintext = "cairn-ok-v1";
constexpr const char* alreadyHasPassphrase = "This Keldra already has a passphrase. Enter that one instead.";

// Without a verifier nothing opens. Otherwise the key checks the stored verifier against its iv.
bool opens(const KeldraKey& key, const std::optional<KeldraAPI::Verifier>& verifier) {
    return verifier && key.checkVerifier(verifier->verifier, verifier->iv);
}

} // namespace

// Derivation runs on a worker under the owner guard. Callers check their account guard after
// awaiting it.
QCoro::Task<KeldraKey> AppModel::deriveKey(std::string passphrase) {
    auto deriving = onWorker(ownerGuard(),
                             [passphrase = std::move(passphrase)] { return KeldraKey::derive(passphrase); });
    KeldraKey key = co_await deriving;
    co_return key;
}

// Sets the verifier state to exists or absent, or to unavailable with a message. StaleWork is
// rethrown so work for a replaced account changes no state.
QCoro::Task<> AppModel::checkVerifier() {
    const WorkGuard guard = accountGuard();
    try {
        auto fetching = onWorker(guard, [api = services_.api, cancel = lifetime_.get_token()] {
            return api->fetchVerifier(cancel);
        });
        const std::optional<KeldraAPI::Verifier> verifier = co_await fetching;
        setVerifierState(verifier ? VerifierState::exists() : VerifierState::absent());
    } catch (const StaleWork&) {
        throw;
    } catch (const KeldraAPIError& error) {
        const std::optional<std::string> diagnostic = services_.api->lastDiagnostic();
        // The service's last diagnostic, when there is one, is appended to whichever message is
        // chosen below.
        const std::string details = diagnostic ? "\n\nDetails: " + *diagnostic : std::string();
        std::string message;
        if (error.kind() == KeldraAPIError::Kind::decoding) {
            message = "The Keldra service answered the passphrase check in an unexpected format, so the app "
                      "stopped rather than risk creating a second key.";
        } else if (error.kind() == KeldraAPIError::Kind::endpointMissing) {
            message =
                "The Keldra service can't check passphrases for the app yet (GET /api/keldra/verifier). "
                "Your files are safe.";
        } else if (auto reason = blockReason(error)) {
            handleBlock(*reason);
            message = reason->message();
        } else {
            message = error.message();
        }
        setVerifierState(VerifierState::unavailable(message + details));
    } catch (const std::exception& error) {
        setVerifierState(VerifierState::unavailable(errorText(error)));
    }
}

// Returns nullopt on success, otherwise a message for the user. The verifier is fetched before the
// slow derivation, so a Keldra with no passphrase is reported without deriving.
QCoro::Task<std::optional<std::string>> AppModel::unlock(std::string passphrase, bool remember) {
    const WorkGuard guard = accountGuard();
    setIsWorking(true);
    std::optional<std::string> result;
    try {
        auto fetching = onWorker(guard, [api = services_.api, cancel = lifetime_.get_token()] {
            return api->fetchVerifier(cancel);
        });
        const std::optional<KeldraAPI::Verifier> verifier = co_await fetching;
        if (!verifier) {
            setVerifierState(VerifierState::absent());
            result = "This Keldra has no passphrase yet. Create one in setup.";
        } else {
            auto deriving = deriveKey(std::move(passphrase));
            KeldraKey key = co_await deriving;
            // The derivation ran under the owner guard only. This throws StaleWork if the account
            // changed meanwhile, so a key for the wrong account is never used.
            guard.check();
            if (opens(key, verifier)) {
                useKey(std::move(key), remember);
            } else {
                result = "That passphrase doesn't match this Keldra. Check it and try again.";
            }
        }
    } catch (const StaleWork&) {
        // On StaleWork, isWorking is cleared only while the guard still has its owner, and the
        // exception goes on to the caller.
        if (guard.owner()) {
            setIsWorking(false);
        }
        throw;
    } catch (const KeldraAPIError& error) {
        if (error.kind() == KeldraAPIError::Kind::endpointMissing) {
            result = "The Keldra service needs an update before the app can check passphrases.";
        } else {
            if (auto reason = blockReason(error)) {
                handleBlock(*reason);
            }
            result = error.message();
        }
    } catch (const std::exception& error) {
        result = errorText(error);
    }
    // Every path that did not throw clears isWorking before returning.
    setIsWorking(false);
    co_return result;
}

// Derives first, then checks for a verifier. If one already exists, a passphrase that opens it is
// simply used, as an unlock would. Otherwise the new verifier is stored; a conflict on storing is
// settled by fetching the verifier that won and comparing against it.
QCoro::Task<std::optional<std::string>> AppModel::createPassphrase(std::string passphrase, bool remember) {
    const WorkGuard guard = accountGuard();
    setIsWorking(true);
    std::optional<std::string> result;
    try {
        auto deriving = deriveKey(std::move(passphrase));
        KeldraKey key = co_await deriving;
        guard.check();
        auto fetching = onWorker(guard, [api = services_.api, cancel = lifetime_.get_token()] {
            return api->fetchVerifier(cancel);
        });
        const std::optional<KeldraAPI::Verifier> existing = co_await fetching;
        if (existing) {
            setVerifierState(VerifierState::exists());
            if (opens(key, existing)) {
                useKey(std::move(key), remember); // the passphrase typed is the existing one
            } else {
                result = alreadyHasPassphrase;
            }
        } else {
            const Bytes plaintext(verifierPlaintext.begin(), verifierPlaintext.end());
            // Sealing gives an iv and the sealed bytes; both go to the service as Base64.
            const auto [iv, sealed] = key.seal(plaintext);
            bool conflict = false;
            try {
                auto storing = onWorker(guard, [api = services_.api, verifier = base64Encode(sealed),
                                                ivText = base64Encode(iv), cancel = lifetime_.get_token()] {
                    api->storeVerifier(verifier, ivText, cancel);
                });
                co_await storing;
            } catch (const KeldraAPIError& error) {
                // Only a conflict is absorbed here; every other error reaches the outer handlers.
                if (error.kind() != KeldraAPIError::Kind::conflict) {
                    throw;
                }
                conflict = true; // another device created one in between
            }
            if (!conflict) {
                setVerifierState(VerifierState::exists());
                useKey(std::move(key), remember);
            } else {
                auto refetching = onWorker(guard, [api = services_.api, cancel = lifetime_.get_token()] {
                    return api->fetchVerifier(cancel);
                });
                const std::optional<KeldraAPI::Verifier> theirs = co_await refetching;
                setVerifierState(VerifierState::exists());
                // A re-fetch that finds no verifier cannot be opened, so it also ends in
                // alreadyHasPassphrase.
                if (opens(key, theirs)) {
                    useKey(std::move(key), remember);
                } else {
                    result = alreadyHasPassphrase;
                }
            }
        }
    } catch (const StaleWork&) {
        if (guard.owner()) {
            setIsWorking(false);
        }
        throw;
    } catch (const KeldraAPIError& error) {
        result = error.kind() == KeldraAPIError::Kind::endpointMissing
                     ? "The Keldra service needs an update before a passphrase can be set."
                     : error.message();
    } catch (const std::exception& error) {
        result = errorText(error);
    }
    setIsWorking(false);
    co_return result;
}

// With a session, the key is written to or removed from the keyring per remember. The unlock phase
// passes KeyringChange::unlock, so a refused write also posts a notification. Without a session
// only the switch changes. Leaving the unlock phase starts a step at once.
void AppModel::useKey(KeldraKey key, bool remember) {
    setKeldraKey(key);
    setLockedNoticePosted(false);
    if (session_) {
        storeUnattendedKey(remember ? std::optional<KeldraKey>(key) : std::nullopt,
                           phase_ == AppPhase::unlock ? KeyringChange::unlock : KeyringChange::keep);
    } else {
        setUnattended(remember);
    }
    if (phase_ == AppPhase::unlock) {
        setPhase(AppPhase::ready);
        tick(false);
    }
}

// Writes the key only when the switch is on and a key is loaded. Off, or no key, asks the keyring
// to remove it.
void AppModel::persistUnattended(bool on) {
    if (!session_) {
        return;
    }
    const bool keep = on && keldraKey_.has_value();
    storeUnattendedKey(keep ? keldraKey_ : std::nullopt, KeyringChange::keep);
}

// The run is cancelled before the key is dropped, and the phase becomes unlock even when the
// keyring removal is still pending.
void AppModel::lock() {
    cancelRunTask();
    setKeldraKey(std::nullopt);
    if (session_ && unattended_) {
        // `unattended` stays on until the keyring has really let the key go.
        storeUnattendedKey(std::nullopt, KeyringChange::lock);
    } else {
        setUnattended(false);
    }
    if (phase_ != AppPhase::unlock) {
        setPhase(AppPhase::unlock);
    }
}

// Without a session scope key nothing is asked of the keyring. The raw key bytes are copied for
// the detached task.
void AppModel::storeUnattendedKey(const std::optional<KeldraKey>& key, KeyringChange change) {
    const std::optional<std::string> scope = sessionScopeKey();
    if (!scope) {
        return;
    }
    std::optional<Bytes> raw;
    if (key) {
        const auto& bytes = key->symmetricKey();
        raw.emplace(bytes.begin(), bytes.end());
    }
    startDetached(changeUnattendedKey(keldraKeyAccount(*scope), std::move(raw), change));
}

QCoro::Task<> AppModel::changeUnattendedKey(std::string account, std::optional<Bytes> raw,
                                            KeyringChange change) {
    // The keyring change runs under the owner guard, so it is carried out even if the account
    // changes. This account guard is checked only after the answer, so a stale answer changes no
    // state.
    const WorkGuard guard = accountGuard();
    const bool storing = raw.has_value();
    struct Answer {
        bool done = false;
        // A refused removal: whether an item is still there, locked (a keyring out of reach keeps none
        // that a start could read).
        bool itemKept = false;
    };
    // The keyring lane keeps the order of the requests, so the last answer is what the keyring holds.
    auto changing = onKeyring(ownerGuard(), [&secrets = services_.secrets, account, raw = std::move(raw)] {
        Answer answer;
        answer.done = raw ? secrets.write(*raw, account, keldraKeyLabel) : secrets.remove(account);
        // itemKept is true only for a refused removal whose item the keyring reports locked.
        answer.itemKept = !answer.done && !raw && secrets.isLocked(account);
        return answer;
    });
    const Answer answer = co_await changing;
    const bool done = answer.done;
    guard.check();
    // Success drops the account from the leftovers, and the switch follows what was asked: on
    // after a write, off after a removal.
    if (done) {
        keyringItemReplaced(account);
        setUnattended(storing);
        setKeyringError(std::nullopt);
        emit unattendedKeyAnswered();
        co_return;
    }
    // Refused: the keyring holds what it held before, and `unattended` says so.
    if (storing) {
        // A refused write keeps the error shown, but notifies only when it happened on unlocking.
        setKeyringError(std::string(keyringtext::keyNotStored));
        if (change == KeyringChange::unlock) {
            post("keyring-key-not-stored", "The key wasn't stored in the keyring",
                 std::string(keyringtext::keyNotStored));
        }
    } else if (change == KeyringChange::lock) {
        // A removal refused on locking is always told, both as an error and as a notification.
        setKeyringError(std::string(keyringtext::keyKeptAfterLock));
        post("keyring-key-kept", "The key is still in the keyring",
             std::string(keyringtext::keyKeptAfterLock));
    } else {
        // Any other refused removal: an account on the leftovers list turns the switch off.
        // Otherwise, if the switch was on or a locked item remains, the switch turns on and shows
        // the error.
        const std::vector<std::string> listed = keyringLeftovers();
        if (std::find(listed.begin(), listed.end(), account) != listed.end()) {
            // What an earlier sign-out left is removed before anything reads it: never unattended backups.
            setUnattended(false);
        } else if (unattended_ || answer.itemKept) {
            // The key stays where a later start reads it: the switch shows it stored.
            setUnattended(true);
            setKeyringError(std::string(keyringtext::keyNotRemoved));
        }
        // Otherwise nothing is kept that a start could read, and the switch stays off.
    }
    emit unattendedKeyAnswered();
}

} // namespace keldra
