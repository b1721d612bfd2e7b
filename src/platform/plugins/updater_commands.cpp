/*
 * Registers the page's two updater commands on the router. updater.check parses an optional
 * timeout, runs Updater::check as a job on the network pool and replies with the update's
 * page-facing fields or null. updater.download_and_install checks its channel argument, the update
 * remembered by an earlier check and the program path on the calling thread. It then receives the
 * bytes on the network thread, streaming each download event to the channel, and passes them to a
 * blocking-pool job that verifies and installs. Each path ends in one fail or succeed on the
 * shared responder.
 */
#include "platform/plugins/updater_commands.hpp"

#include <memory>

#include "platform/core/plugin_routes.hpp"
#include "platform/core/args.hpp"

namespace ostrel {

namespace {

// Only an unsigned JSON integer is a channel id; negative, fractional or string values get an
// invalid_type error.
Result<std::uint64_t> decode_channel(const nlohmann::json& v) {
    if (!v.is_number_unsigned()) return fail(invalid_type(v, "a channel id"));
    return v.get<std::uint64_t>();
}

// The url and signature stay out of the reply: the page sees what to show, not where the bytes
// come from.
Json update_reply(const std::optional<UpdateInfo>& update) {
    if (!update) return Json(nullptr);
    Json j = Json::object();
    j["version"] = update->version;
    j["currentVersion"] = update->current_version;
    j["notes"] = update->notes;
    j["date"] = update->date;
    return j;
}

}  // namespace

Json download_event_message(const DownloadEvent& event) {
    Json m = Json::object();
    switch (event.kind) {
        case DownloadEvent::Kind::Started: {
            m["event"] = "Started";
            Json data = Json::object();
            // With no length from the server, data stays an empty object rather than carrying a
            // null contentLength.
            if (event.content_length) data["contentLength"] = *event.content_length;
            m["data"] = data;
            break;
        }
        case DownloadEvent::Kind::Progress:
            m["event"] = "Progress";
            m["data"] = Json{{"chunkLength", event.chunk_length}};
            break;
        case DownloadEvent::Kind::Finished:
            m["event"] = "Finished";
            break;
    }
    return m;
}

void add_updater_commands(Router& router, UpdaterPorts ports) {
    // One shared copy of the ports is kept alive by every handler copy and every queued job that
    // captures it.
    auto p = std::make_shared<UpdaterPorts>(std::move(ports));

    router.add(route::updater_check, [p](InvokeRequest& request) {
        const ArgReader args(request.command, request.payload);
        auto timeout = args.optional_u32("timeout");
        if (!timeout.ok()) return request.responder.fail(timeout.error());
        std::optional<std::chrono::milliseconds> limit;
        // An absent timeout leaves limit empty, so check falls back to its own default.
        if (*timeout) limit = std::chrono::milliseconds(**timeout);
        // The request's responder is moved into shared ownership because the handler returns
        // before the job runs, and both the job and its failure callable must reach it.
        auto responder = std::make_shared<Responder>(std::move(request.responder));
        p->network.submit(PoolJob{
            [p, responder, limit] {
                auto found = p->updater.check(limit);
                if (!found.ok()) return responder->fail(found.error());
                responder->succeed(update_reply(*found));
            },
            [responder](std::string text) { responder->fail(std::move(text)); },
        });
    });

    router.add(route::updater_download_and_install, [p](InvokeRequest& request) {
        const ArgReader args(request.command, request.payload);
        auto channel = args.custom<std::uint64_t>("channel", decode_channel);
        if (!channel.ok()) return request.responder.fail(channel.error());
        // pending() returns a copy, so a later check that replaces the remembered update does not
        // change what this job installs.
        auto update = p->updater.pending();
        if (!update) return request.responder.fail("no update to install");
        if (p->program_path.empty()) return request.responder.fail("cannot install the update: the program's own path is unknown");
        auto responder = std::make_shared<Responder>(std::move(request.responder));
        p->network.submit(PoolJob{
            [p, responder, id = *channel, update = std::move(*update)] {
                // receive leaves the bytes unverified; install checks the signature before
                // touching the program file. The event callable captures by reference, so it must
                // only run during this call.
                auto bytes = p->updater.receive(update, [&](const DownloadEvent& e) {
                    p->send(id, download_event_message(e));
                });
                if (!bytes.ok()) return responder->fail(bytes.error());
                // The install runs on the blocking pool so the network thread is free for other
                // feed and download jobs; its Status arrives through the completion callable.
                run_blocking(
                    p->blocking,
                    [p, update, bytes = std::move(bytes).value()] { return p->updater.install(update, bytes, p->program_path); },
                    [responder](Status installed) {
                        if (!installed.ok()) return responder->fail(installed.error());
                        responder->succeed(nullptr);
                    });
            },
            [responder](std::string text) { responder->fail(std::move(text)); },
        });
    });
}

}  // namespace ostrel
