/*
 * Decides whether the process runs interactively by reading its token's group list and looking for
 * the well-known interactive and service group SIDs. Both SIDs are built first and freed by Sid on
 * every return path. The token handle is closed as soon as the groups have been read.
 */
#include <windows.h>

#include <vector>

#include "service_host.h"
#include "sysmsg.h"

namespace twk::platform {

namespace {

// Owns a SID from AllocateAndInitializeSid and frees it with FreeSid; a null value means nothing
// was allocated.
struct Sid {
    PSID sid = nullptr;
    ~Sid() {
        if (sid != nullptr) FreeSid(sid);
    }
};

}  // namespace

// The first of the interactive (S-1-5-4) and service (S-1-5-6) groups in the
// token decides; with neither the process is not interactive.
Result<bool> runsInteractively() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    Sid interactiveGroup;
    Sid serviceGroup;
    if (!AllocateAndInitializeSid(&nt, 1, SECURITY_INTERACTIVE_RID, 0, 0, 0, 0, 0, 0, 0, &interactiveGroup.sid) ||
        !AllocateAndInitializeSid(&nt, 1, SECURITY_SERVICE_RID, 0, 0, 0, 0, 0, 0, 0, &serviceGroup.sid))
        return lastFailure();

    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return lastFailure();
    DWORD size = 0;
    // A call with no buffer only reports the size needed. It is expected to fail, so its result is
    // not checked.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const BOOL read = GetTokenInformation(token, TokenGroups, buffer.data(), size, &size);
    // The error is saved before CloseHandle, which could overwrite the last error.
    const DWORD readError = GetLastError();
    CloseHandle(token);
    if (!read) return fail(systemMessage(readError));

    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        if (EqualSid(groups->Groups[i].Sid, interactiveGroup.sid)) return true;
        if (EqualSid(groups->Groups[i].Sid, serviceGroup.sid)) return false;
    }
    return false;
}

}  // namespace twk::platform
