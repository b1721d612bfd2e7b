#pragma once
// TLS settings shared by every transfer we make: certificates are always verified against the
// system store; one extra certificate authority is trusted beside it only when the setting
// OSTREL_EXTRA_CA_FILE names a PEM file (the stand-in web service of tests and local runs).
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "common/result.hpp"

namespace ostrel {

class ExtraCa;  // the parsed certificates of the extra CA file

// The file named by OSTREL_EXTRA_CA_FILE, when set and not empty.
std::optional<std::string> extra_ca_file_from_environment();

// Loads every certificate of a PEM file; a missing, unreadable or certificate-less file is an error.
Result<std::shared_ptr<const ExtraCa>> load_extra_ca(const std::string& pem_path);

// Verification on, https only, and the extra CA (may be null) added to the system store.
// `extra` must outlive the handle's transfers.
void apply_tls(CURL* easy, const ExtraCa* extra);

// Connects to https://host:port, verifies the server the way every transfer does, and gives the
// certificate it presented (PEM). Lets a second TLS stack that cannot take the extra CA trust
// exactly the servers it vouches for.
Result<std::string> verified_server_certificate(const std::string& host, int port, const ExtraCa* extra,
                                                long timeout_ms);

}  // namespace ostrel
