/*
 * Implements the registry keys over the Windows registry calls. openLocalMachineKey opens a key
 * below HKEY_LOCAL_MACHINE and wraps its HKEY in a WindowsKey, which owns it; subkeys created from
 * it are wrapped the same way. Every call passes its status through checked, so failures carry the
 * system's message text.
 */
#include <windows.h>

#include "registry.h"
#include "sysmsg.h"
#include "wide.windows.h"

namespace twk::platform {

namespace {

// The registry functions return their error code instead of setting the last error.
Result<> checked(LSTATUS status) {
    if (status != ERROR_SUCCESS) return fail(systemMessage(static_cast<unsigned long>(status)));
    return {};
}

class WindowsKey : public RegistryKey {
public:
    explicit WindowsKey(HKEY key) : key_(key) {}
    // The key is closed with the object; copying is deleted so that no two objects close the same
    // HKEY.
    ~WindowsKey() override { RegCloseKey(key_); }
    WindowsKey(const WindowsKey&) = delete;
    WindowsKey& operator=(const WindowsKey&) = delete;

    Result<CreatedKey> createSubKey(const std::string& name, std::uint32_t access) override {
        HKEY sub = nullptr;
        DWORD disposition = 0;
        const Result<> created = checked(RegCreateKeyExW(key_, wide(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                         access, nullptr, &sub, &disposition));
        if (!created) return std::unexpected(created.error());
        // A disposition of REG_OPENED_EXISTING_KEY sets existed; the key is opened with the given
        // access either way.
        return CreatedKey{std::make_unique<WindowsKey>(sub), disposition == REG_OPENED_EXISTING_KEY};
    }

    Result<> deleteSubKey(const std::string& name) override { return checked(RegDeleteKeyW(key_, wide(name).c_str())); }

    Result<> setNumber(const std::string& name, std::uint32_t value) override {
        const DWORD data = value;
        // A REG_DWORD is written as its 4 bytes.
        return checked(RegSetValueExW(key_, wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                                      sizeof data));
    }

    Result<> setExpandableString(const std::string& name, const std::string& value) override {
        const std::wstring data = wide(value);
        const DWORD size = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));  // with its terminating NUL
        // For "abc" the size is (3 + 1) * 2 = 8 bytes.
        return checked(RegSetValueExW(key_, wide(name).c_str(), 0, REG_EXPAND_SZ,
                                      reinterpret_cast<const BYTE*>(data.c_str()), size));
    }

    Result<std::string> readString(const std::string& name) override {
        const std::wstring value = wide(name);
        DWORD type = 0;
        DWORD size = 0;
        // The first query, with no buffer, gives the type and the size in bytes, so a value that
        // is not a string fails before anything is read.
        if (Result<> sized = checked(RegQueryValueExW(key_, value.c_str(), nullptr, &type, nullptr, &size)); !sized)
            return std::unexpected(sized.error());
        if (type != REG_SZ && type != REG_EXPAND_SZ) return fail("registry value " + name + " is not a string");
        // One wide character more than the size gives a terminating NUL even when the stored value
        // has none.
        std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
        if (Result<> read = checked(RegQueryValueExW(key_, value.c_str(), nullptr, &type,
                                                     reinterpret_cast<BYTE*>(data.data()), &size));
            !read)
            return std::unexpected(read.error());
        // size now holds the bytes actually read. For "abc" stored with its NUL, 8 bytes give 4
        // characters, and the loop strips the NUL to leave "abc"; any run of trailing NULs goes
        // the same way.
        data.resize(size / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0') data.pop_back();
        return narrow(data);
    }

private:
    HKEY key_;
};

}  // namespace

Result<std::unique_ptr<RegistryKey>> openLocalMachineKey(const std::string& path, std::uint32_t access) {
    HKEY key = nullptr;
    if (Result<> opened = checked(RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(path).c_str(), 0, access, &key)); !opened)
        return std::unexpected(opened.error());
    // The WindowsKey now owns the HKEY and closes it when dropped.
    return std::unique_ptr<RegistryKey>(std::make_unique<WindowsKey>(key));
}

}  // namespace twk::platform
