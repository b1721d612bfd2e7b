#pragma once
// Opening links from the page in the user's own programs, within the opener scope: mailto:, tel:,
// http: and https: addresses only. A file path, file: and javascript: are refused, so the page can
// never make the desktop run or open a local file. Revealing an item opens its folder.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace ostrel {

// Hands one address (a URL, or a file: URI of a folder to reveal) to the desktop.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual Status launch(const std::string& address) = 0;
};

// Production launcher: runs `xdg-open <address>` without a shell and waits for it.
class XdgOpenLauncher : public UrlLauncher {
public:
    Status launch(const std::string& address) override;
};

Status check_opener_scope(std::string_view url);
Status open_url(UrlLauncher& launcher, std::string_view url);
// `path` must be absolute and exist; its containing folder is opened.
Status reveal_item(UrlLauncher& launcher, std::string_view path);

// file:///... with every byte outside the unreserved set and "/" percent-encoded.
std::string file_uri(std::string_view absolute_path);

}  // namespace ostrel
