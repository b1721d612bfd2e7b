#pragma once
// The application's name and version as the page reads them (User-Agent, splash footer,
// analytics); filled from the compiled-in identity.
#include <string>

namespace ostrel {

struct AppInfo {
    std::string name;
    std::string version;
};

}  // namespace ostrel
