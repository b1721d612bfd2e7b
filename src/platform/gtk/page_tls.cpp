#include "platform/gtk/page_tls.hpp"

#include <future>
#include <vector>

#include "platform/plugins/tls_trust.hpp"

namespace ostrel {

void trust_extra_ca_in_web_view(WebKitWebContext* context, const HttpScope& scope) {
    auto file = extra_ca_file_from_environment();
    if (!file) return;
    auto ca = load_extra_ca(*file);
    if (!ca.ok()) return;  // the HTTP plug-in already says why
    std::vector<std::future<Result<std::string>>> probes;
    for (const auto& entry : scope.allowed)
        probes.push_back(std::async(std::launch::async, [&entry, extra = *ca] {
            return verified_server_certificate(entry.host, entry.port, extra.get(), 2000);
        }));
    // A server that cannot be reached now stays untrusted by the page, as without the setting.
    for (std::size_t i = 0; i < probes.size(); ++i) {
        auto pem = probes[i].get();
        if (!pem.ok()) continue;
        GTlsCertificate* certificate = g_tls_certificate_new_from_pem(pem->c_str(), -1, nullptr);
        if (!certificate) continue;
        webkit_web_context_allow_tls_certificate_for_host(context, certificate, scope.allowed[i].host.c_str());
        g_object_unref(certificate);
    }
}

}  // namespace ostrel
