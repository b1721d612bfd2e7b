#include "platform/plugins/plugins.hpp"

#include "platform/plugins/store_commands.hpp"

namespace ostrel {

std::vector<Plugin> default_plugins() {
    auto none = [](Application&) {};
    return {
        {"opener", none},
        {"http", none},
        {"store", [](Application& app) { add_store_commands(app.router(), app.stores()); }},
        {"dialog", none},
        {"updater", none},
        {"process", none},
        {"os", none},
    };
}

}  // namespace ostrel
