/*
 * Registers the page's store commands on the router. Each command reads the "store" argument,
 * opens or reuses that file through the registry, runs its operation and answers through the
 * request's responder. A failure at any of these steps becomes the reply's error. Nothing reaches
 * disk until store.save.
 */
#include "platform/plugins/store_commands.hpp"

#include "platform/core/plugin_routes.hpp"
#include "platform/core/args.hpp"

namespace ostrel {

namespace {

using Op = Result<Json> (*)(const ArgReader& args, KvStore& store);

// Converts between the two JSON types by dumping the value and parsing the text again.
Result<Json> any_value(const nlohmann::json& v) { return Json::parse(v.dump()); }

void add(Router& router, StoreRegistry& stores, const char* name, Op op) {
    // The handler captures the registry by reference, so the registry must outlive the router's
    // handlers.
    router.add(name, [&stores, op](InvokeRequest& request) {
        // Moved out first, so each exit path answers through this one responder.
        Responder responder = std::move(request.responder);
        const ArgReader args(request.command, request.payload);
        auto file = args.string("store");
        if (!file.ok()) return responder.fail(file.error());
        auto store = stores.open(*file);
        if (!store.ok()) return responder.fail(store.error());
        auto outcome = op(args, **store);
        if (!outcome.ok()) return responder.fail(outcome.error());
        responder.succeed(*outcome);
    });
}

}  // namespace

void add_store_commands(Router& router, StoreRegistry& stores) {
    // Load and close do nothing beyond the shared open step, so load still fails on a bad name or
    // an unreadable file.
    add(router, stores, route::store_load, [](const ArgReader&, KvStore&) -> Result<Json> { return Json(nullptr); });
    add(router, stores, route::store_get, [](const ArgReader& a, KvStore& s) -> Result<Json> {
        OSTREL_TRY(key, a.string("key"));
        auto value = s.get(key);
        // The flag tells a stored null apart from a missing key, since both give null as the
        // value.
        return Json::array({value ? *value : Json(nullptr), value.has_value()});
    });
    add(router, stores, route::store_set, [](const ArgReader& a, KvStore& s) -> Result<Json> {
        OSTREL_TRY(key, a.string("key"));
        OSTREL_TRY(value, a.custom<Json>("value", any_value));
        s.set(key, std::move(value));
        return Json(nullptr);
    });
    add(router, stores, route::store_delete, [](const ArgReader& a, KvStore& s) -> Result<Json> {
        OSTREL_TRY(key, a.string("key"));
        return Json(s.remove(key));
    });
    add(router, stores, route::store_has, [](const ArgReader& a, KvStore& s) -> Result<Json> {
        OSTREL_TRY(key, a.string("key"));
        return Json(s.has(key));
    });
    add(router, stores, route::store_keys, [](const ArgReader&, KvStore& s) -> Result<Json> { return Json(s.keys()); });
    add(router, stores, route::store_save, [](const ArgReader&, KvStore& s) -> Result<Json> {
        auto saved = s.save();
        if (!saved.ok()) return std::move(saved).take_error();
        return Json(nullptr);
    });
    add(router, stores, route::store_close, [](const ArgReader&, KvStore&) -> Result<Json> { return Json(nullptr); });
}

}  // namespace ostrel
