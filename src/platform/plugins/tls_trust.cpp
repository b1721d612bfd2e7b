/*
 * Builds the TLS settings for curl handles, plus an optional set of extra trusted certificates
 * read from a PEM file. load_extra_ca parses the file once into an ExtraCa that owns its X509
 * objects. apply_tls turns on peer and host checks, limits transfers and redirects to https and,
 * when given an ExtraCa, installs a callback that adds its certificates to each connection's
 * store. verified_server_certificate uses those settings to connect only and returns the leaf
 * certificate.
 */
#include "platform/plugins/tls_trust.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace ostrel {

// Owns every certificate in certs and frees them when the last shared owner lets go.
class ExtraCa {
public:
    std::vector<X509*> certs;
    ~ExtraCa() {
        for (X509* c : certs) X509_free(c);
    }
};

namespace {

// curl calls this with the SSL context it is about to use. Errors queued while adding
// certificates, such as a duplicate, are cleared so they do not surface later.
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
    const auto* extra = static_cast<const ExtraCa*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    for (X509* cert : extra->certs) X509_STORE_add_cert(store, cert);  // a duplicate is harmless
    ERR_clear_error();
    return CURLE_OK;
}

}  // namespace

std::optional<std::string> extra_ca_file_from_environment() {
    const char* value = std::getenv("OSTREL_EXTRA_CA_FILE");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

Result<std::shared_ptr<const ExtraCa>> load_extra_ca(const std::string& pem_path) {
    // The "e" mode flag opens the file close-on-exec.
    std::FILE* file = std::fopen(pem_path.c_str(), "rbe");
    if (file == nullptr) return fail("cannot read the extra CA file " + pem_path);
    auto extra = std::make_shared<ExtraCa>();
    while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) extra->certs.push_back(cert);
    std::fclose(file);
    // PEM_read_X509 also returns null at end of file and leaves an error queued, which is cleared
    // here.
    ERR_clear_error();
    if (extra->certs.empty()) return fail("no certificate in the extra CA file " + pem_path);
    return std::shared_ptr<const ExtraCa>(std::move(extra));
}

void apply_tls(CURL* easy, const ExtraCa* extra) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (extra != nullptr) {
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<ExtraCa*>(extra));
    }
}

Result<std::string> verified_server_certificate(const std::string& host, int port, const ExtraCa* extra,
                                                long timeout_ms) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return fail("cannot initialise the HTTP library");
    const std::string url = "https://" + host + ":" + std::to_string(port) + "/";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    apply_tls(easy, extra);
    const CURLcode code = curl_easy_perform(easy);
    std::string pem;
    curl_certinfo* info = nullptr;
    // The "Cert:" field of chain entry 0 holds the server's own certificate in PEM. The
    // five-character prefix is skipped.
    if (code == CURLE_OK && curl_easy_getinfo(easy, CURLINFO_CERTINFO, &info) == CURLE_OK && info &&
        info->num_of_certs > 0)
        for (curl_slist* field = info->certinfo[0]; field; field = field->next)
            if (std::string_view(field->data).starts_with("Cert:")) pem = field->data + 5;
    curl_easy_cleanup(easy);
    if (code != CURLE_OK) return fail(url + ": " + curl_easy_strerror(code));
    if (pem.empty()) return fail(url + ": the server's certificate could not be read");
    return pem;
}

}  // namespace ostrel
