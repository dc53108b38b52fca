// The system registry: keys below HKEY_LOCAL_MACHINE, opened with the access
// rights the caller names, and the few value kinds the program writes and reads.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "support/error.h"

namespace twk::platform {

inline constexpr std::uint32_t keySetValue = 0x2;       // KEY_SET_VALUE
inline constexpr std::uint32_t keyCreateSubKey = 0x4;   // KEY_CREATE_SUB_KEY
inline constexpr std::uint32_t keyRead = 0x20019;       // KEY_READ

class RegistryKey;

struct CreatedKey {
    std::unique_ptr<RegistryKey> key;
    bool existed = false;  // opened, not created
};

// An open key; closed with the object. Failures carry the system's message text.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // Creates the subkey, or opens it when it exists.
    virtual Result<CreatedKey> createSubKey(const std::string& name, std::uint32_t access) = 0;
    virtual Result<> deleteSubKey(const std::string& name) = 0;
    virtual Result<> setNumber(const std::string& name, std::uint32_t value) = 0;            // REG_DWORD
    virtual Result<> setExpandableString(const std::string& name, const std::string& value) = 0;  // REG_EXPAND_SZ
    // A string value (REG_SZ or REG_EXPAND_SZ, not expanded); any other type fails.
    virtual Result<std::string> readString(const std::string& name) = 0;
};

// A key below HKEY_LOCAL_MACHINE, by its path with backslashes.
Result<std::unique_ptr<RegistryKey>> openLocalMachineKey(const std::string& path, std::uint32_t access);

}  // namespace twk::platform
