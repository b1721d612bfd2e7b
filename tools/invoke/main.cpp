// ostrel-invoke: runs commands without a window. One request per stdin line,
//   {"cmd": NAME, "args": {...}}            answered before the next line is read, or
//   {"id": ANY, "cmd": NAME, "args": {...}} run concurrently, answered in completion order,
// and optionally "bytes": BASE64 instead of "args" to send a raw byte payload.
// Each reply is one stdout line, {"ok": VALUE} or {"err": TEXT}, carrying the request's "id" when
// it had one; events are lines {"event": NAME, "payload": VALUE}. All requests of one run share
// the same caches, as the calls of one program do.
#include "lib/invoke_handler.hpp"
#include "lib/shared_objects.hpp"
#include "common/base64.hpp"
#include "common/user_folders.hpp"
#include "platform/core/acl.hpp"
#include "platform/core/bridge.hpp"
#include "common/json_reply.hpp"
#include "platform/core/runtime.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>

namespace {

using namespace ostrel;

void write_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string reply_line(const std::optional<std::string>& id, const Reply& reply) {
    std::string envelope = reply_envelope(reply);
    if (!id) return envelope;
    return "{\"id\":" + *id + "," + envelope.substr(1);
}

class LineEvents final : public EventSink {
public:
    explicit LineEvents(UiExecutor& ui) : ui_(ui) {}
    void emit(std::string_view name, const Json& payload) override {
        std::string line = "{\"event\":" + json_string_literal(name) + ",\"payload\":" + write_reply_json(payload) + "}";
        ui_.post([line = std::move(line)] { write_line(line); });
    }
    void channel(std::uint64_t id, const Json& message) override {
        std::string line = "{\"channel\":" + std::to_string(id) + ",\"message\":" + write_reply_json(message) + "}";
        ui_.post([line = std::move(line)] { write_line(line); });
    }

private:
    UiExecutor& ui_;
};

// The cache folder is OSTREL_CACHE_DIR when set, so that test runs need not touch the user's own;
// otherwise the program's own per-user folder, so stored blank pages are the program's.
class ToolApp final : public AppHandle {
public:
    explicit ToolApp(EventSink& events) : events_(events) {}
    Result<std::filesystem::path> cache_dir() const override {
        static constexpr const char* identifier = "com.ostrel-desktop";
        const char* dir = std::getenv("OSTREL_CACHE_DIR");
        if (dir != nullptr && *dir != '\0') return std::filesystem::path(dir);
        auto folder = user_cache_folder(identifier);
        if (!folder) return fail("neither OSTREL_CACHE_DIR, XDG_CACHE_HOME nor HOME is set");
        return folder;
    }
    EventSink& events() override { return events_; }

private:
    EventSink& events_;
};

class NoWindow final : public WindowThemePort {
public:
    void apply_window_theme(std::string_view, bool) override {}
};

// Counts requests still running, so the tool ends only after the last reply.
class InFlight {
public:
    void begin() {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void end() {
        std::lock_guard lock(mutex_);
        --count_;
        done_.notify_all();
    }
    void wait_for_none() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::size_t count_ = 0;
};

struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

// Deeper requests are refused: the tool re-serializes "args" and "id", and printing recurses.
constexpr int kMaxRequestDepth = 512;

// The request on one line, or none when it nests deeper than kMaxRequestDepth or is not JSON.
nlohmann::json parse_request(const std::string& line, bool& too_deep) {
    too_deep = false;
    const nlohmann::json::parser_callback_t watch_depth = [&too_deep](int depth, nlohmann::json::parse_event_t,
                                                                       nlohmann::json&) {
        if (depth > kMaxRequestDepth) too_deep = true;
        return !too_deep;
    };
    nlohmann::json parsed = nlohmann::json::parse(line, watch_depth, false);
    if (too_deep) return nlohmann::json(nlohmann::json::value_t::discarded);
    return parsed;
}

}  // namespace

int main() {
    SharedObjects shared;
    DirectUiExecutor ui;
    LineEvents events(ui);
    ToolApp app(events);
    NoWindow windows;
    InFlight in_flight;
    Runtime runtime;
    CommandEnv env{shared, runtime, app, windows};

    // Every line goes out through the executor, whose lock keeps replies from different threads
    // whole, the tool's own refusals included.
    const auto refuse = [&ui](const std::optional<std::string>& id, std::string text) {
        ui.post([line = reply_line(id, Reply::failure(std::move(text)))] { write_line(line); });
    };

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        bool too_deep = false;
        const nlohmann::json parsed = parse_request(line, too_deep);
        if (too_deep) {
            refuse(std::nullopt, "request line nests deeper than " + std::to_string(kMaxRequestDepth) + " levels");
            continue;
        }
        std::optional<std::string> id;
        if (parsed.is_object() && parsed.contains("id")) id = write_reply_json(parsed["id"]);
        if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
            refuse(id, "request line must be a JSON object with a string \"cmd\"");
            continue;
        }

        InvokeRequest request;
        request.command = parsed["cmd"].get<std::string>();
        request.caller = Caller{"main", true};
        if (parsed.contains("bytes")) {
            const auto bytes = parsed["bytes"].is_string() ? base64_decode(parsed["bytes"].get<std::string>()) : std::nullopt;
            if (!bytes) {
                refuse(id, "\"bytes\" must be base64 text");
                continue;
            }
            request.payload = BytesPayload{*bytes};
        } else {
            // Re-serialized from the parsed member: 2.0 stays a fraction literal, 2 an integer.
            request.payload = JsonText{parsed.contains("args") ? parsed["args"].dump() : "{}"};
        }

        auto done = std::make_shared<Done>();
        in_flight.begin();
        request.responder = Responder(ui, [id, done, &in_flight](Reply reply) {
            write_line(reply_line(id, reply));
            {
                std::lock_guard lock(done->mutex);
                done->done = true;
            }
            done->cv.notify_all();
            in_flight.end();
        });
        if (!invoke_handler(request, env)) request.responder.fail(not_found_text(request.command));
        if (!id) {
            std::unique_lock lock(done->mutex);
            done->cv.wait(lock, [&] { return done->done; });
        }
    }
    in_flight.wait_for_none();
    return 0;
}
