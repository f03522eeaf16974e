// Hides the display from SDL for as long as it lives, so that what a test starts cannot open a
// window or need one: DISPLAY and WAYLAND_DISPLAY are unset, and set back as they were at the end.
// As a member of a test fixture it holds from before SetUp to after TearDown.
#pragma once
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

class HiddenDisplay {
public:
    HiddenDisplay() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
            if (const char* v = getenv(name)) saved_.emplace_back(name, v);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    ~HiddenDisplay() {
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    HiddenDisplay(const HiddenDisplay&) = delete;
    HiddenDisplay& operator=(const HiddenDisplay&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};
