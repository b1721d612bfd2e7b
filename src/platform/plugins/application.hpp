#pragma once
// The desktop application as start-up sees it: a builder that takes the plug-ins, the handler of
// the program's own requests and the setup hook, then is built from the application context and
// runs the event loop. The window layer implements it; start-up only orders the calls.
#include <functional>
#include <memory>
#include <string_view>

#include "platform/core/app_context.hpp"
#include "platform/core/bridge.hpp"
#include "common/result.hpp"
#include "platform/core/router.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/window_port.hpp"
#include "platform/plugins/dialog.hpp"
#include "platform/plugins/process.hpp"
#include "platform/plugins/store.hpp"

namespace ostrel {

// What plug-ins and the setup hook reach once the application is built.
class Application {
public:
    virtual ~Application() = default;
    virtual const AppContext& context() const = 0;
    virtual Router& router() = 0;
    virtual UiExecutor& ui() = 0;
    virtual Runtime& runtime() = 0;        // task workers and the blocking pool
    virtual BlockingPool& blocking() = 0;  // one job per piece of file work
    virtual AppHandle& handle() = 0;
    virtual StoreRegistry& stores() = 0;  // the store plug-in's files
    virtual WindowDirectory& windows() = 0;
    virtual DialogService& dialogs() = 0;
    // Ends the event loop; the process then exits with `code`.
    virtual void exit(int code) = 0;
    // The program file and arguments as captured at start (for a restart).
    virtual Result<LaunchInfo> launch_info() const = 0;
};

struct Plugin {
    std::string_view name;
    std::function<void(Application&)> install;  // registers the plug-in's operations
};

// Takes a request no plug-in took; false, leaving the request untouched, when it has no command
// of that name (the caller then answers "Command {} not found").
using RequestHandler = std::function<bool(InvokeRequest& request)>;
// Called once while the application is built, before any request can arrive: binds the handler
// to what the application provides.
using HandlerBinder = std::function<RequestHandler(Application& app)>;
using SetupHook = std::function<Status(Application&)>;

class AppBuilder {
public:
    virtual ~AppBuilder() = default;
    virtual void plugin(Plugin plugin) = 0;
    virtual void invoke_handler(HandlerBinder bind) = 0;
    virtual void setup(SetupHook hook) = 0;
    // Builds the application; on failure the reason ("failed to build the application: ...").
    virtual Status build(const AppContext& context) = 0;
    // Opens the configured window, calls the setup hook, runs the event loop; the loop's exit code.
    virtual int run() = 0;
};

}  // namespace ostrel
