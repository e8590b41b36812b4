/*
 * Fixed sentences for the user, each an inline constexpr string_view, so every file that includes
 * this header shares one definition with no allocation or copy.
 */
#pragma once
// What the model says when the keyring refuses a write or a removal.

#include <string_view>

namespace keldra::keyringtext {

// Each of these sentences first says what now holds for unattended backups or sign-in, then what
// the user can do.
inline constexpr std::string_view keyNotStored =
    "The keyring didn't store the key, so unattended backups are off. Check that the keyring is unlocked, "
    "then try again.";
inline constexpr std::string_view keyNotRemoved =
    "The keyring didn't remove the stored key, so unattended backups are still on. Check that the keyring "
    "is unlocked, then try again.";
// The item's full name sits inside escaped quotes, so the user can find it in the keyring app.
inline constexpr std::string_view keyKeptAfterLock =
    "Keldra is locked, but the keyring didn't remove the stored key, so the app will open unlocked after a "
    "restart. Remove the item \"Orlivane Keldra key (unattended backups)\" with your keyring app.";
inline constexpr std::string_view sessionNotStored =
    "The keyring didn't store your sign-in, so you'll be asked to sign in again when Keldra next starts. "
    "Check that the keyring is unlocked.";

// At start, when no sign-in could be read.
inline constexpr std::string_view lockedAtStart =
    "The keyring is locked, so Keldra couldn't read your sign-in. Sign in to go on, and unlock the keyring "
    "to stay signed in after a restart.";
// Unlike lockedAtStart, this one offers no keyring step, only signing in.
inline constexpr std::string_view unavailableAtStart =
    "Keldra couldn't reach the keyring, so it couldn't read your sign-in. Sign in to go on.";

} // namespace keldra::keyringtext
