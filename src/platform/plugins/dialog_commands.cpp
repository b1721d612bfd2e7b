/*
 * Registers the page's dialog routes on a Router. Each handler reads its arguments with ArgReader
 * and fails the request on the first bad argument. Otherwise it hands the options to the
 * DialogService with a callback that answers the request when the dialog is done. The responder
 * moves into a shared_ptr held by that callback, so it outlives the handler until the service
 * answers. Open and save share read_file_dialog_options, and the three message routes differ only
 * in the buttons they set.
 */
#include "platform/plugins/dialog_commands.hpp"

#include <memory>

#include "platform/core/plugin_routes.hpp"
#include "platform/core/args.hpp"

namespace ostrel {

namespace {

// Only a JSON boolean is accepted; 1 or "true" gives an invalid-type error instead of being
// converted.
Result<bool> decode_bool(const nlohmann::json& v) {
    if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
    return v.get<bool>();
}

// Each filter must be an object with a string name and an array of strings. The first bad element
// fails the whole list, and an empty array gives no filters.
Result<std::vector<DialogFilter>> decode_filters(const nlohmann::json& v) {
    if (!v.is_array()) return fail(invalid_type(v, "a list of filters"));
    std::vector<DialogFilter> out;
    for (const auto& f : v) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
            !f["extensions"].is_array())
            return fail(invalid_type(f, "a filter {name, extensions}"));
        DialogFilter filter{f["name"].get<std::string>(), {}};
        for (const auto& e : f["extensions"]) {
            if (!e.is_string()) return fail(invalid_type(e, "a string"));
            filter.extensions.push_back(e.get<std::string>());
        }
        out.push_back(std::move(filter));
    }
    return out;
}

// The comparison is exact and case-sensitive, so "Info" or a non-string value gives an
// invalid-value error.
Result<MessageDialogOptions::Kind> decode_kind(const nlohmann::json& v) {
    if (v == "info") return MessageDialogOptions::Kind::Info;
    if (v == "warning") return MessageDialogOptions::Kind::Warning;
    if (v == "error") return MessageDialogOptions::Kind::Error;
    return fail(invalid_value(v, "\"info\", \"warning\" or \"error\""));
}

// The members an open and a save dialog share, in the order their errors take precedence.
template <class Options>
Status read_file_dialog_options(const ArgReader& args, Options& o) {
    // All three members are read before any is stored, so on an error `o` is left untouched. The
    // error reported is the first of filters, defaultPath, title.
    auto filters = args.optional_custom<std::vector<DialogFilter>>("filters", decode_filters);
    if (!filters.ok()) return fail(filters.error());
    auto default_path = args.optional_string("defaultPath");
    if (!default_path.ok()) return fail(default_path.error());
    auto title = args.optional_string("title");
    if (!title.ok()) return fail(title.error());
    // Absent filters leave o.filters at its default, an empty list.
    if (*filters) o.filters = std::move(**filters);
    o.default_path = *default_path;
    o.title = *title;
    return Unit{};
}

// A chosen path replies as a JSON string and a cancelled dialog as JSON null; an error fails the
// request.
DialogService::PathDone reply_path(Responder responder) {
    auto shared = std::make_shared<Responder>(std::move(responder));
    return [shared](Result<std::optional<std::string>> path) {
        if (!path.ok()) return shared->fail(path.error());
        shared->succeed(*path ? Json(**path) : Json(nullptr));
    };
}

}  // namespace

void add_dialog_commands(Router& router, DialogService& dialogs) {
    router.add(route::dialog_open, [&dialogs](InvokeRequest& request) {
        const ArgReader args(request.command, request.payload);
        OpenDialogOptions o;
        // directory is read before the shared members, so its error takes precedence over theirs.
        auto directory = args.optional_custom<bool>("directory", decode_bool);
        if (!directory.ok()) return request.responder.fail(directory.error());
        if (auto shared = read_file_dialog_options(args, o); !shared.ok()) return request.responder.fail(shared.error());
        // An absent directory means a file dialog.
        o.directory = directory->value_or(false);
        dialogs.open(o, reply_path(std::move(request.responder)));
    });
    router.add(route::dialog_save, [&dialogs](InvokeRequest& request) {
        const ArgReader args(request.command, request.payload);
        SaveDialogOptions o;
        if (auto shared = read_file_dialog_options(args, o); !shared.ok()) return request.responder.fail(shared.error());
        dialogs.save(o, reply_path(std::move(request.responder)));
    });
    // Each message route name paired with the buttons its box shows.
    const std::pair<const char*, MessageDialogOptions::Buttons> boxes[] = {
        {route::dialog_message, MessageDialogOptions::Buttons::Ok},
        {route::dialog_confirm, MessageDialogOptions::Buttons::OkCancel},
        {route::dialog_ask, MessageDialogOptions::Buttons::YesNo},
    };
    for (const auto& box : boxes) {
        // A named copy: lambdas may not capture structured bindings under every supported compiler.
        const MessageDialogOptions::Buttons buttons = box.second;
        // dialogs is captured by reference, so the DialogService must outlive every route added
        // here.
        router.add(box.first, [&dialogs, buttons](InvokeRequest& request) {
            const ArgReader args(request.command, request.payload);
            MessageDialogOptions o;
            // Unlike title and kind, message is required.
            auto message = args.string("message");
            if (!message.ok()) return request.responder.fail(message.error());
            auto title = args.optional_string("title");
            if (!title.ok()) return request.responder.fail(title.error());
            auto kind = args.optional_custom<MessageDialogOptions::Kind>("kind", decode_kind);
            if (!kind.ok()) return request.responder.fail(kind.error());
            o.message = *message;
            o.title = *title;
            // An absent kind shows an info box.
            o.kind = kind->value_or(MessageDialogOptions::Kind::Info);
            o.buttons = buttons;
            auto shared = std::make_shared<Responder>(std::move(request.responder));
            dialogs.message(o, [shared](Result<bool> answer) {
                if (!answer.ok()) return shared->fail(answer.error());
                shared->succeed(*answer);
            });
        });
    }
}

}  // namespace ostrel
