/*
 * Reads the local wall clock with GetLocalTime and keeps its fields down to the second, dropping
 * milliseconds and weekday.
 */
#include <windows.h>

#include "clock.h"

namespace twk::platform {

LocalTime localNow() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace twk::platform
