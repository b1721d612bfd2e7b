#include "platform/core/page_permissions.hpp"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(PagePermissions, CameraForVideoAloneOnTheApplicationsPage) {
    struct Case {
        CaptureRequest request;
        const char* page;
        bool granted;
    };
    const Case cases[] = {
        {{true, false, false}, "app://localhost/", true},
        {{true, false, false}, "app://localhost/assessment/?view=console", true},
        {{false, true, false}, "app://localhost/", false},
        {{true, true, false}, "app://localhost/", false},
        {{true, false, true}, "app://localhost/", false},
        {{false, false, true}, "app://localhost/", false},
        {{false, false, false}, "app://localhost/", false},
        {{true, false, false}, "https://elsewhere.example/", false},
        {{true, false, false}, "app://localhost.evil/", false},
        {{true, false, false}, "about:blank", false},
        {{true, false, false}, "", false},
    };
    // The message prints the page and all three flags, so a failing row can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(grants_capture(c.request, c.page), c.granted)
            << c.page << " video " << c.request.video << " audio " << c.request.audio << " display " << c.request.display;
}
