/*
 * Keeps one secret per account in the desktop keyring through libsecret, under a schema with
 * service and account attributes. Each operation connects to the Secret Service, then finds every
 * matching item, locked ones included, without unlocking any. If either step fails, it logs and
 * gives up. read returns the first unlocked item's secret. write updates every unlocked item, or
 * else creates one in the default keyring when that keyring is open. remove deletes each item, and
 * isLocked reports whether any is locked. Failures are logged and returned as false or no value,
 * never thrown.
 */
#include "platform/secrets/LibsecretStore.h"

#include "core/secrets/KeychainItems.h"
#include "platform/secrets/GlibHandles.h"

#include <gio/gio.h>
#include <string>

namespace keldra {

namespace {

const SecretSchema& itemSchema() {
    static const SecretSchema schema = [] {
        // Value-initialised, so the attribute slots after the two set below stay zeroed and end
        // the list libsecret reads.
        SecretSchema s{};
        s.name = "org.orlivane.keldra";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

std::string describe(const glib::Error& error) {
    return error ? std::string(error->message) : std::string("unknown error");
}

bool lockedError(const glib::Error& error) {
    return error && g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED);
}

// The attributes of one account's item. The table borrows the strings, which outlive it.
glib::HashTable itemAttributes(const std::string& service, const std::string& account) {
    // Created without destroy functions, so the table frees neither keys nor values; the caller's
    // strings must outlive it.
    glib::HashTable table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    return table;
}

// The shared Secret Service proxy with a session open, or none when there is no bus or no service on it.
glib::Object<SecretService> connect(Logger& logger, std::string_view doing) {
    GError* raw = nullptr;
    // Opening a session is what lets secrets be sent over the bus, so read can load them.
    glib::Object<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    const glib::Error error(raw);
    if (!service) {
        logger.log("keyring unavailable (" + std::string(doing) + "): " + describe(error));
        return nullptr;
    }
    // GLib ends the process when the session bus goes away; losing the keyring must not end a backup.
    g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get())), FALSE);
    return service;
}

// What every call begins with: the service, and every item of the account on it, locked ones included
// (never unlocked: that could prompt). The service is kept for what follows; none when the keyring can't be
// reached or searched, which the log tells.
struct AccountItems {
    glib::Object<SecretService> service;
    glib::ObjectList items;
};

std::optional<AccountItems> accountItems(Logger& logger, const std::string& account, bool loadSecrets,
                                         std::string_view doing) {
    glib::Object<SecretService> service = connect(logger, doing);
    if (!service) {
        return std::nullopt;
    }
    // The same service name is used here and when write creates an item, so items it creates match
    // later searches.
    const std::string serviceName(secretService);
    const glib::HashTable attributes = itemAttributes(serviceName, account);
    // SEARCH_ALL returns every match, not only the first. Without the unlock flag, locked items
    // come back still locked, and any secret loading skips them.
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    GError* raw = nullptr;
    glib::ObjectList items(
        secret_service_search_sync(service.get(), &itemSchema(), attributes.get(), flags, nullptr, &raw));
    const glib::Error error(raw);
    // Only an error counts as failure. Finding nothing gives an empty list with no error, which
    // callers treat as no item.
    if (error) {
        logger.log("keyring search failed (" + std::string(doing) + "): " + describe(error));
        return std::nullopt;
    }
    return AccountItems{std::move(service), std::move(items)};
}

} // namespace

std::optional<Bytes> LibsecretStore::read(std::string_view account) {
    const std::string name(account);
    const auto found = accountItems(logger_, name, /*loadSecrets=*/true, "reading " + name);
    // An account with no item at all reads as none without a log line.
    if (!found || !found->items) {
        return std::nullopt;
    }
    // Only unlocked items have their secret loaded.
    for (GList* node = found->items.get(); node != nullptr; node = node->next) {
        // Returns null for a locked item, whose secret was never loaded. When several items are
        // unlocked, the first in search order wins.
        const glib::Value value(secret_item_get_secret(SECRET_ITEM(node->data)));
        if (value) {
            gsize length = 0;
            const gchar* data = secret_value_get(value.get(), &length);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
            // The bytes are copied out before the value is released at the end of this iteration.
            return Bytes(bytes, bytes + length);
        }
    }
    logger_.log("keyring locked: " + name + " reads as no item");
    return std::nullopt;
}

bool LibsecretStore::write(const Bytes& data, std::string_view account, std::string_view label) {
    const std::string name(account);
    const std::string title(label);
    const std::string doing = "saving " + name;
    const auto found = accountItems(logger_, name, /*loadSecrets=*/false, doing);
    if (!found) {
        return false;
    }
    // The length is passed explicitly, so data with zero bytes is stored whole.
    const glib::Value value(secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                                             static_cast<gssize>(data.size()), "application/octet-stream"));

    // Update in place first: every unlocked item of the account gets the new data and label.
    bool updated = false;
    bool sawLocked = false;
    for (GList* node = found->items.get(); node != nullptr; node = node->next) {
        SecretItem* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) {
            sawLocked = true;
            continue;
        }
        GError* raw = nullptr;
        // The label is set only after the secret is saved. Both calls can't set the same error,
        // because the second runs only when the first succeeded.
        const bool ok = secret_item_set_secret_sync(item, value.get(), nullptr, &raw) &&
                        secret_item_set_label_sync(item, title.c_str(), nullptr, &raw);
        const glib::Error error(raw);
        if (!ok) {
            logger_.log(lockedError(error) ? "keyring locked: couldn't save " + name
                                           : "keyring update failed (" + doing + "): " + describe(error));
            // Items updated before this one keep the new data; the rest keep the old.
            return false;
        }
        updated = true;
    }
    // Locked items seen alongside an updated one keep their old data, and the save still counts as
    // done.
    if (updated) {
        return true;
    }
    // Only locked items exist, so no new one is created beside them.
    if (sawLocked) {
        logger_.log("keyring locked: couldn't save " + name);
        return false;
    }

    // No item yet: add one to the default keyring, but only when it is there and open already.
    GError* raw = nullptr;
    // Looks up the default keyring by its alias, without loading its items.
    const glib::Object<SecretCollection> collection(secret_collection_for_alias_sync(
        found->service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    const glib::Error aliasError(raw);
    if (!collection) {
        logger_.log(aliasError ? "keyring unavailable (" + doing + "): " + describe(aliasError)
                               : "keyring unavailable (" + doing + "): no default keyring");
        return false;
    }
    // Checked here instead of unlocking it, which could prompt.
    if (secret_collection_get_locked(collection.get())) {
        logger_.log("keyring locked: couldn't save " + name);
        return false;
    }
    const std::string serviceName(secretService);
    const glib::HashTable attributes = itemAttributes(serviceName, name);
    // The error slot must be null before the next call, as GLib requires.
    raw = nullptr;
    const glib::Object<SecretItem> created(
        secret_item_create_sync(collection.get(), &itemSchema(), attributes.get(), title.c_str(), value.get(),
                                SECRET_ITEM_CREATE_REPLACE, nullptr, &raw));
    const glib::Error createError(raw);
    if (!created) {
        logger_.log(lockedError(createError)
                        ? "keyring locked: couldn't save " + name
                        : "keyring add failed (" + doing + "): " + describe(createError));
        return false;
    }
    return true;
}

bool LibsecretStore::remove(std::string_view account) {
    const std::string name(account);
    const std::string doing = "deleting " + name;
    const auto found = accountItems(logger_, name, /*loadSecrets=*/false, doing);
    if (!found) {
        return false;
    }
    // An account with no items counts as deleted. At a locked item the loop stops, leaving items
    // already deleted gone.
    for (GList* node = found->items.get(); node != nullptr; node = node->next) {
        SecretItem* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) {
            logger_.log("keyring locked: couldn't delete " + name);
            return false;
        }
        GError* raw = nullptr;
        const bool ok = secret_item_delete_sync(item, nullptr, &raw);
        const glib::Error error(raw);
        if (!ok) {
            logger_.log(lockedError(error) ? "keyring locked: couldn't delete " + name
                                           : "keyring delete failed (" + doing + "): " + describe(error));
            return false;
        }
    }
    return true;
}

bool LibsecretStore::isLocked(std::string_view account) {
    const std::string name(account);
    const auto found = accountItems(logger_, name, /*loadSecrets=*/false, "looking for " + name);
    if (!found) {
        // When the keyring can't be reached or searched, the failure is logged and the account
        // does not count as locked.
        return false;
    }
    for (GList* node = found->items.get(); node != nullptr; node = node->next) {
        if (secret_item_get_locked(SECRET_ITEM(node->data))) {
            return true;
        }
    }
    return false;
}

} // namespace keldra
