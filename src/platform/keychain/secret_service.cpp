// Keychain over the Secret Service (libsecret). Items carry the attributes
// "service" and "account" on a schema of our own; the secret is the raw data.
#include <libsecret/secret.h>

#include "platform/keychain/keychain.h"

namespace tarvo::keychain {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {
        "app.tarvo.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Owns the attribute table and the copies of the texts it points into.
// Without an account it matches every item of the service.
class Attributes {
public:
    Attributes(std::string_view service, std::optional<std::string_view> account)
        : service_(service), account_(account.value_or("")) {
        table_ = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(table_, const_cast<char*>("service"), service_.data());
        if (account) g_hash_table_insert(table_, const_cast<char*>("account"), account_.data());
    }
    ~Attributes() { g_hash_table_unref(table_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* get() const { return table_; }

private:
    std::string service_;
    std::string account_;
    GHashTable* table_;
};

Status failure(GError* error) {
    Status s;
    s.code = (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) ? kInteractionNotAllowed
                                                                                      : kNotAvailable;
    s.message = error->message ? error->message : "unknown Secret Service error";
    g_error_free(error);
    return s;
}

Status not_found() { return {kItemNotFound, "The specified item could not be found in the keychain."}; }

Status locked_status() {
    return {kInteractionNotAllowed, "The keyring holding the item is locked and could not be unlocked."};
}

// The session's Secret Service proxy (shared by libsecret within the process).
SecretService* service_proxy(Status& st) {
    GError* error = nullptr;
    SecretService* svc = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!svc) st = error ? failure(error) : Status{kNotAvailable, "no Secret Service available"};
    return svc;
}

GList* search_once(SecretService* svc, const Attributes& attrs, Status& st) {
    GError* error = nullptr;
    GList* items = secret_service_search_sync(svc, schema(), attrs.get(), SECRET_SEARCH_ALL, nullptr, &error);
    if (error) st = failure(error);
    return items;
}

void free_items(GList* items) { g_list_free_full(items, g_object_unref); }

// Unlocks every locked collection; the service may ask the user. True when
// one was locked and all are unlocked now; false with `st` unchanged when
// none was locked, and false with `st` set when one stays locked.
bool unlock_collections(SecretService* svc, Status& st) {
    GError* error = nullptr;
    if (!secret_service_load_collections_sync(svc, nullptr, &error)) {
        st = failure(error);
        return false;
    }
    GList* collections = secret_service_get_collections(svc);
    GList* locked = nullptr;
    for (GList* l = collections; l; l = l->next)
        if (secret_collection_get_locked(static_cast<SecretCollection*>(l->data))) locked = g_list_append(locked, l->data);
    bool unlocked_all = false;
    if (locked) {
        GList* unlocked = nullptr;
        secret_service_unlock_sync(svc, locked, nullptr, &unlocked, &error);
        if (error) st = failure(error);
        else if (g_list_length(unlocked) < g_list_length(locked)) st = locked_status();
        else unlocked_all = true;
        g_list_free_full(unlocked, g_object_unref);
        g_list_free(locked);
    }
    free_items(collections);
    return unlocked_all;
}

// Every item matching the attributes, locked ones included. A collection
// that is locked may hide its items from a search (a keyring loaded from
// disk while locked shows none), so an empty answer counts only once no
// collection is locked: locked ones are unlocked and searched again, and
// when that fails `st` says the keyring is locked.
GList* search(SecretService* svc, const Attributes& attrs, Status& st) {
    GList* items = search_once(svc, attrs, st);
    if (items || !st.ok()) return items;
    if (!unlock_collections(svc, st)) return nullptr;
    return search_once(svc, attrs, st);
}

// The first of the items that is unlocked, or that the service unlocks when
// asked (it may prompt the user). Null with `st` set when none can be had: a
// locked keyring must never look like an absent item.
SecretItem* first_unlocked(SecretService* svc, GList* items, Status& st) {
    GList* locked = nullptr;
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        if (!secret_item_get_locked(item)) {
            g_list_free(locked);
            return item;
        }
        locked = g_list_append(locked, item);
    }
    GError* error = nullptr;
    GList* unlocked = nullptr;
    secret_service_unlock_sync(svc, locked, nullptr, &unlocked, &error);
    g_list_free(locked);
    SecretItem* found = nullptr;
    if (error) st = failure(error);
    else if (unlocked) found = static_cast<SecretItem*>(unlocked->data);
    else st = locked_status();
    // The items of `unlocked` are the same objects as in `items`, which keeps
    // them alive.
    g_list_free_full(unlocked, g_object_unref);
    return found;
}

class SecretServiceKeychain final : public Keychain {
public:
    ReadResult read(std::string_view service, std::string_view account) override {
        ReadResult r;
        SecretService* svc = service_proxy(r.status);
        if (!svc) return r;
        Attributes attrs(service, account);
        GList* items = search(svc, attrs, r.status);
        if (r.status.ok()) {
            if (!items) {
                r.status = not_found();
            } else if (SecretItem* item = first_unlocked(svc, items, r.status)) {
                GError* error = nullptr;
                secret_item_load_secret_sync(item, nullptr, &error);
                SecretValue* value = error ? nullptr : secret_item_get_secret(item);
                if (error) {
                    r.status = failure(error);
                } else if (!value) {
                    r.status = locked_status();
                } else {
                    gsize len = 0;
                    const gchar* bytes = secret_value_get(value, &len);
                    r.data.assign(bytes, len);
                    secret_value_unref(value);
                }
            }
        }
        free_items(items);
        g_object_unref(svc);
        return r;
    }

    std::optional<std::vector<std::string>> accounts(std::string_view service) override {
        Status st;
        SecretService* svc = service_proxy(st);
        if (!svc) return std::nullopt;
        Attributes attrs(service, std::nullopt);
        GList* items = search(svc, attrs, st);
        std::optional<std::vector<std::string>> out;
        if (st.ok()) {
            // Attributes are readable on locked items too.
            out.emplace();
            for (GList* l = items; l; l = l->next) {
                GHashTable* a = secret_item_get_attributes(static_cast<SecretItem*>(l->data));
                if (const auto* account = static_cast<const char*>(g_hash_table_lookup(a, "account")))
                    out->emplace_back(account);
                g_hash_table_unref(a);
            }
        }
        free_items(items);
        g_object_unref(svc);
        return out;
    }

    Status write(std::string_view service, std::string_view account, std::string_view data) override {
        Status st;
        SecretService* svc = service_proxy(st);
        if (!svc) return st;
        Attributes attrs(service, account);
        SecretValue* value = secret_value_new(data.data(), static_cast<gssize>(data.size()),
                                              "application/octet-stream");
        GList* items = search(svc, attrs, st);
        if (st.ok()) {
            GError* error = nullptr;
            if (items) {
                if (SecretItem* item = first_unlocked(svc, items, st))
                    secret_item_set_secret_sync(item, value, nullptr, &error);
            } else {
                std::string label = std::string(service) + " (" + std::string(account) + ")";
                secret_service_store_sync(svc, schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                          nullptr, &error);
            }
            if (error) st = failure(error);
        }
        free_items(items);
        secret_value_unref(value);
        g_object_unref(svc);
        return st;
    }

    Status remove(std::string_view service, std::string_view account) override {
        Status st;
        SecretService* svc = service_proxy(st);
        if (!svc) return st;
        Attributes attrs(service, account);
        GError* error = nullptr;
        gboolean removed = secret_service_clear_sync(svc, schema(), attrs.get(), nullptr, &error);
        g_object_unref(svc);
        if (error) return failure(error);
        if (!removed) return not_found();
        return st;
    }
};

}  // namespace

std::shared_ptr<Keychain> secret_service() {
    static std::shared_ptr<Keychain> k = std::make_shared<SecretServiceKeychain>();
    return k;
}

}  // namespace tarvo::keychain
