// The local clock.
#pragma once

namespace twk::platform {

struct LocalTime {
    int year;
    int month;   // 1 to 12
    int day;     // 1 to 31
    int hour;    // 0 to 23
    int minute;
    int second;
};

LocalTime localNow();

}  // namespace twk::platform
