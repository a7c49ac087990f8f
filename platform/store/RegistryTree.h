// The registry's keys and values in the host store. Names are kept as written and
// compared by their upper-case form; subkeys enumerate in that order, values in the order
// they were first set. Callers hold the store's lock.
#pragma once

#include "platform/kernel/WinTypes.h"
#include "platform/store/HostStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class RegistryTree {
public:
    // The root keys, in the order of the predefined handles 0x80000000 to 0x80000003.
    enum Root : int64_t { ClassesRoot = 1, CurrentUser = 2, LocalMachine = 3, Users = 4 };
    static constexpr int64_t kNone = -1;
    // The registry's limits, in characters: a key's own name (each part of a path) and a
    // value's name. Nothing longer is made; what a store already holds stays readable.
    static constexpr size_t kLongestKeyName = 255;
    static constexpr size_t kLongestValueName = 16383;

    // Whether every part of the path fits kLongestKeyName.
    static bool fitsKeyNames(std::u16string_view path);

    struct Value {
        std::u16string name;
        DWORD type = 0;
        std::vector<uint8_t> data;
    };

    explicit RegistryTree(HostStore& store) : store_(store) {}

    // The key at a backslash-separated path below parent, or kNone.
    int64_t find(int64_t parent, std::u16string_view path);
    // The same, creating what is missing (created tells whether the last key was new);
    // kNone for a part longer than kLongestKeyName.
    int64_t create(int64_t parent, std::u16string_view path, bool* created = nullptr);
    bool exists(int64_t key);
    std::u16string name(int64_t key);
    int64_t parent(int64_t key);
    // Deletes a key without subkeys, with its values: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
    // or ERROR_ACCESS_DENIED when it has subkeys or is a root.
    [[nodiscard]] LONG remove(int64_t key);
    // Deletes a key with everything below it.
    [[nodiscard]] bool removeTree(int64_t key);

    std::vector<std::u16string> subkeys(int64_t key);
    std::vector<Value> values(int64_t key);
    std::optional<Value> value(int64_t key, std::u16string_view name);
    // False for a name longer than kLongestValueName.
    [[nodiscard]] bool setValue(int64_t key, std::u16string_view name, DWORD type,
                                const std::vector<uint8_t>& data);
    bool deleteValue(int64_t key, std::u16string_view name); // false: no such value

    // Convenience for the platform's own settings: text and number values at a path
    // below a root.
    [[nodiscard]] bool setString(int64_t root, std::u16string_view path, std::u16string_view name,
                                 std::u16string_view text, DWORD type = 1 /* REG_SZ */);
    [[nodiscard]] bool setDword(int64_t root, std::u16string_view path, std::u16string_view name,
                                DWORD value);
    std::optional<std::u16string> string(int64_t root, std::u16string_view path,
                                         std::u16string_view name);
    std::optional<DWORD> dword(int64_t root, std::u16string_view path, std::u16string_view name);

    static std::vector<uint8_t> stringBytes(std::u16string_view text, bool terminated = true);
    // The text of string data: up to the first zero character or the end.
    static std::u16string textOf(const std::vector<uint8_t>& data);

private:
    int64_t child(int64_t parent, std::u16string_view name);
    HostStore& store_;
};

} // namespace platform
