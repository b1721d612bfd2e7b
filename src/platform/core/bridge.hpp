#pragma once
// What a command call is made of once it has passed the window layer's checks: the request,
// the one-shot responder that answers it, and the ports through which the native side reaches
// the user interface (its thread, its events). No window-toolkit types here.
#include "common/json_reply.hpp"
#include "common/result.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel {

struct JsonText {
    std::string text;
};
struct BytesPayload {
    std::vector<std::uint8_t> bytes;
};
// No payload reads like a JSON null: no argument is found.
using InvokePayload = std::variant<std::monostate, JsonText, BytesPayload>;

struct Caller {
    std::string window_label;
    // The calling web view is its window's only web view and carries the window's label.
    bool plain_webview_window = false;
};

// A reply as it goes back to the page: the serialized success value, or an error text.
struct Reply {
    bool ok = false;
    std::string text;

    static Reply success(std::string json_text) { return Reply{true, std::move(json_text)}; }
    static Reply failure(std::string error_text) { return Reply{false, std::move(error_text)}; }
    bool operator==(const Reply&) const = default;
};

// {"ok":VALUE} or {"err":"TEXT"}: how a reply travels over a channel that carries only text.
std::string reply_envelope(const Reply& reply);

// Lets test failures show the reply itself rather than its bytes.
inline void PrintTo(const Reply& reply, std::ostream* out) { *out << reply_envelope(reply); }

// The thread that owns the user interface. Everything posted runs there, one at a time, in
// posting order; replies and events reach the page only through it.
class UiExecutor {
public:
    virtual ~UiExecutor() = default;
    virtual void post(std::function<void()> work) = 0;
};

// Runs posted work at once on the posting thread, one at a time. For tools and tests that have
// no event loop; posting order is then completion order.
class DirectUiExecutor final : public UiExecutor {
public:
    void post(std::function<void()> work) override;

private:
    std::recursive_mutex mutex_;  // work that posts in turn runs nested instead of deadlocking
};

// Queues posted work until the owning thread drains it.
class QueuedUiExecutor final : public UiExecutor {
public:
    void post(std::function<void()> work) override;
    // Runs everything posted so far, and what that posts in turn; returns how many ran.
    std::size_t drain();

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
};

// The one-shot answer channel of a request. Move-only; may be used from any thread; the first
// reply wins and later ones are dropped. A responder destroyed without replying answers with a
// failure, so the page never waits forever.
class Responder {
public:
    using Deliver = std::function<void(Reply)>;

    Responder() = default;
    Responder(UiExecutor& ui, Deliver deliver);
    Responder(Responder&&) noexcept = default;
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void reply(Reply reply);
    void succeed(const Json& value) { reply(Reply::success(write_reply_json(value))); }
    void fail(std::string text) { reply(Reply::failure(std::move(text))); }

    // False once replied or moved from.
    bool pending() const;

private:
    struct Channel {
        UiExecutor* ui;
        Deliver deliver;
        std::atomic<bool> replied{false};
    };
    std::unique_ptr<Channel> channel_;
};

struct InvokeRequest {
    std::string command;
    InvokePayload payload;
    Caller caller;
    Responder responder;
};

// Pushes a named event with a JSON payload to every web view. Callable from any thread;
// delivery failures are the sink's own business.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view name, const Json& payload) = 0;
    // Sends one message to the page's channel `id` (the progress of one call); same rules as emit.
    virtual void channel(std::uint64_t id, const Json& message) = 0;
};

// The application as a command sees it: its per-user folders and its way to reach the page.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    // The application's per-user cache folder; on failure the platform's reason.
    virtual Result<std::filesystem::path> cache_dir() const = 0;
    virtual EventSink& events() = 0;
};

}  // namespace ostrel
