#pragma once
// Locks the session's default keyring, as a user's screen lock would; nothing opens it again without a
// prompt, or the password given to unlockDefaultKeyring. For tests that run in a session of their own (the
// lock outlives the test).

#include "platform/secrets/GlibHandles.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <string>

namespace keldra::test {

// The session's Secret Service and its default keyring.
struct DefaultKeyring {
    glib::Object<SecretService> service;
    glib::Object<SecretCollection> collection;
};

inline void openDefaultKeyring(DefaultKeyring& keyring) {
    GError* raw = nullptr;
    keyring.service.reset(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    glib::Error error(raw);
    ASSERT_TRUE(keyring.service) << error->message;
    raw = nullptr;
    keyring.collection.reset(secret_collection_for_alias_sync(
        keyring.service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    error.reset(raw);
    ASSERT_TRUE(keyring.collection) << (error ? error->message : "no default keyring");
}

inline void lockDefaultKeyring() {
    DefaultKeyring keyring;
    ASSERT_NO_FATAL_FAILURE(openDefaultKeyring(keyring));
    const auto& service = keyring.service;
    const auto& collection = keyring.collection;
    GError* raw = nullptr;
    glib::Error error;
    GList* objects = g_list_append(nullptr, collection.get());
    const int locked = secret_service_lock_sync(service.get(), objects, nullptr, nullptr, &raw);
    g_list_free(objects);
    error.reset(raw);
    ASSERT_EQ(locked, 1) << (error ? error->message : "");
}

// Opens the default keyring with its password, as the user's log-in does, through gnome-keyring's own
// unlock call (a plain session: the password never leaves the test's bus).
inline void unlockDefaultKeyring(const std::string& password) {
    DefaultKeyring keyring;
    ASSERT_NO_FATAL_FAILURE(openDefaultKeyring(keyring));
    const auto& service = keyring.service;
    const auto& collection = keyring.collection;
    GError* raw = nullptr;
    glib::Error error;
    GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get()));
    GVariant* opened = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
    error.reset(raw);
    ASSERT_TRUE(opened) << error->message;
    const gchar* session = nullptr;
    g_variant_get_child(opened, 1, "&o", &session);
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
    raw = nullptr;
    GVariant* unlocked = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get())), secret),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
    error.reset(raw);
    g_variant_unref(opened);
    ASSERT_TRUE(unlocked) << error->message;
    g_variant_unref(unlocked);
}

} // namespace keldra::test
