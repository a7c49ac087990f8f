/*
 * Stores the registry as rows of reg_keys (id, parent, name, fold) and reg_values (key, name,
 * fold, type, data), where fold is the upper-case form of a name and every lookup matches on it. A
 * path is split into its parts and walked one child query at a time, so find, create and the text
 * and number helpers all cost one query per part. Removing a key records its id in
 * reg_deleted_keys. create numbers each new key above both the live ids and the recorded one, so a
 * removed key's id is not given out again.
 */
#include "platform/store/RegistryTree.h"
#include "platform/kernel/Unicode.h"
#include "platform/store/SqlStatement.h"

#include <cstring>

namespace platform {
namespace {

// The components of a backslash-separated path; empty components are skipped.
std::vector<std::u16string_view> components(std::u16string_view path) {
    // Walking to one past the end lets the last part, which has no backslash after it, be taken
    // too. A path like A, two backslashes, B, backslash gives A and B, and an empty path gives no
    // parts.
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace

int64_t RegistryTree::child(int64_t parent, std::u16string_view name) {
    // The match is case-insensitive: the name is stored as written, but only Unicode::upper of it
    // is compared.
    SqlStatement s(store_.statements(), "SELECT id FROM reg_keys WHERE parent = ? AND fold = ?");
    s.bind(1, parent).bind(2, Unicode::upper(name));
    return s.step() ? s.integer(0) : kNone;
}

int64_t RegistryTree::find(int64_t parent, std::u16string_view path) {
    // With no parts the parent itself comes back; the walk stops at the first missing part and
    // answers kNone.
    int64_t key = parent;
    for (std::u16string_view part : components(path)) {
        key = child(key, part);
        if (key == kNone)
            break;
    }
    return key;
}

bool RegistryTree::fitsKeyNames(std::u16string_view path) {
    for (std::u16string_view part : components(path))
        if (part.size() > kLongestKeyName)
            return false;
    return true;
}

int64_t RegistryTree::create(int64_t parent, std::u16string_view path, bool* created) {
    // Every part is checked before anything is written, so a path whose last part is too long
    // leaves none of its earlier parts created.
    if (!fitsKeyNames(path))
        return kNone;
    int64_t key = parent;
    bool made = false;
    for (std::u16string_view part : components(path)) {
        int64_t next = child(key, part);
        // made is overwritten for each part, so created reports only whether the last key was new;
        // with an empty path it stays false and parent is returned.
        made = next == kNone;
        if (made) {
            // An id above every key there is and every key deleted: the one the database
            // would choose is that of the last key when it was deleted, and a handle still
            // open on that key would reach the new one.
            SqlStatement s(store_.statements(),
                           "INSERT INTO reg_keys (id, parent, name, fold) VALUES (max("
                           "(SELECT coalesce(max(id), 0) FROM reg_keys), "
                           "(SELECT coalesce(max(last), 0) FROM reg_deleted_keys)) + 1, ?, ?, ?)");
            // A failed insert answers kNone; keys this call made for earlier parts are not removed
            // here.
            if (!s.bind(1, key).bind(2, part).bind(3, Unicode::upper(part)).run())
                return kNone;
            // The new id is read back by looking the child up again, not taken from the insert.
            next = child(key, part);
        }
        key = next;
    }
    if (created)
        *created = made;
    return key;
}

bool RegistryTree::exists(int64_t key) {
    SqlStatement s(store_.statements(), "SELECT 1 FROM reg_keys WHERE id = ?");
    return s.bind(1, key).step();
}

std::u16string RegistryTree::name(int64_t key) {
    SqlStatement s(store_.statements(), "SELECT name FROM reg_keys WHERE id = ?");
    return s.bind(1, key).step() ? s.text(0) : std::u16string();
}

int64_t RegistryTree::parent(int64_t key) {
    SqlStatement s(store_.statements(), "SELECT parent FROM reg_keys WHERE id = ?");
    return s.bind(1, key).step() ? s.integer(0) : kNone;
}

LONG RegistryTree::remove(int64_t key) {
    // Root ids 1 to 4, and kNone or any other id not above Users, are refused before the store is
    // read.
    if (key <= Users)
        return ERROR_ACCESS_DENIED;
    if (!exists(key))
        return ERROR_FILE_NOT_FOUND;
    // Only a key without subkeys goes; removeTree empties a key from the bottom up before calling
    // this.
    SqlStatement children(store_.statements(), "SELECT 1 FROM reg_keys WHERE parent = ?");
    if (children.bind(1, key).step())
        return ERROR_ACCESS_DENIED;
    SqlStatement values(store_.statements(), "DELETE FROM reg_values WHERE key = ?");
    SqlStatement self(store_.statements(), "DELETE FROM reg_keys WHERE id = ?");
    // reg_deleted_keys holds a single row (one = 1) whose last is the largest id ever removed.
    // Removing 7 and then 5 leaves 7, which create reads when it picks a new id.
    SqlStatement retired(store_.statements(),
                         "INSERT INTO reg_deleted_keys (one, last) VALUES (1, ?) ON CONFLICT (one) "
                         "DO UPDATE SET last = max(last, excluded.last)");
    // The three statements run in order and stop at the first that fails, which answers
    // ERROR_CANTWRITE.
    return values.bind(1, key).run() && self.bind(1, key).run() && retired.bind(1, key).run()
               ? ERROR_SUCCESS
               : ERROR_CANTWRITE;
}

bool RegistryTree::removeTree(int64_t key) {
    // The child ids are gathered and their query closed before the recursion deletes rows under
    // it.
    std::vector<int64_t> below;
    {
        SqlStatement s(store_.statements(), "SELECT id FROM reg_keys WHERE parent = ?");
        s.bind(1, key);
        while (s.step())
            below.push_back(s.integer(0));
    }
    // Depth first: children go before their parent, and the first failure stops the walk, leaving
    // what was already removed. For a root, remove refuses, so removeTree answers false after
    // emptying it.
    for (int64_t k : below)
        if (!removeTree(k))
            return false;
    return remove(key) == ERROR_SUCCESS;
}

std::vector<std::u16string> RegistryTree::subkeys(int64_t key) {
    std::vector<std::u16string> names;
    // Ordered by fold, so subkeys come in case-insensitive order, not in the order they were made.
    SqlStatement s(store_.statements(), "SELECT name FROM reg_keys WHERE parent = ? ORDER BY fold");
    s.bind(1, key);
    while (s.step())
        names.push_back(s.text(0));
    return names;
}

std::vector<RegistryTree::Value> RegistryTree::values(int64_t key) {
    std::vector<Value> out;
    // rowid order is the order values were first set, because setValue's update keeps an existing
    // row.
    SqlStatement s(store_.statements(),
                   "SELECT name, type, data FROM reg_values WHERE key = ? ORDER BY rowid");
    s.bind(1, key);
    while (s.step())
        out.push_back({s.text(0), static_cast<DWORD>(s.integer(1)), s.blob(2)});
    return out;
}

std::optional<RegistryTree::Value> RegistryTree::value(int64_t key, std::u16string_view name) {
    SqlStatement s(store_.statements(),
                   "SELECT name, type, data FROM reg_values WHERE key = ? AND fold = ?");
    s.bind(1, key).bind(2, Unicode::upper(name));
    if (!s.step())
        return std::nullopt;
    return Value{s.text(0), static_cast<DWORD>(s.integer(1)), s.blob(2)};
}

bool RegistryTree::setValue(int64_t key, std::u16string_view name, DWORD type,
                            const std::vector<uint8_t>& data) {
    if (name.size() > kLongestValueName)
        return false;
    // An existing value keeps its place (and the case of its name); a new one goes last.
    SqlStatement s(store_.statements(), "INSERT INTO reg_values (key, name, fold, type, data) "
                                        "VALUES (?, ?, ?, ?, ?) ON CONFLICT (key, fold) DO UPDATE "
                                        "SET type = excluded.type, data = excluded.data");
    return s.bind(1, key)
        .bind(2, name)
        .bind(3, Unicode::upper(name))
        .bind(4, type)
        .bind(5, data)
        .run();
}

bool RegistryTree::deleteValue(int64_t key, std::u16string_view name) {
    // Checking first lets a missing value answer false; a delete that matched no row would still
    // run successfully.
    if (!value(key, name))
        return false;
    SqlStatement s(store_.statements(), "DELETE FROM reg_values WHERE key = ? AND fold = ?");
    return s.bind(1, key).bind(2, Unicode::upper(name)).run();
}

bool RegistryTree::setString(int64_t root, std::u16string_view path, std::u16string_view name,
                             std::u16string_view text, DWORD type) {
    // A missing path is created, so writing a value also makes its keys.
    int64_t key = create(root, path);
    return key != kNone && setValue(key, name, type, stringBytes(text));
}

bool RegistryTree::setDword(int64_t root, std::u16string_view path, std::u16string_view name,
                            DWORD value) {
    int64_t key = create(root, path);
    // The four bytes are the DWORD in the host's byte order.
    std::vector<uint8_t> data(4);
    std::memcpy(data.data(), &value, 4);
    return key != kNone && setValue(key, name, 4 /* REG_DWORD */, data);
}

std::optional<std::u16string> RegistryTree::string(int64_t root, std::u16string_view path,
                                                   std::u16string_view name) {
    int64_t key = find(root, path);
    std::optional<Value> v = key == kNone ? std::nullopt : value(key, name);
    // Types 1 and 2 are REG_SZ and REG_EXPAND_SZ; any other type, or a missing key or value, gives
    // nullopt.
    if (!v || (v->type != 1 && v->type != 2))
        return std::nullopt;
    return textOf(v->data);
}

std::optional<DWORD> RegistryTree::dword(int64_t root, std::u16string_view path,
                                         std::u16string_view name) {
    int64_t key = find(root, path);
    std::optional<Value> v = key == kNone ? std::nullopt : value(key, name);
    // Data of any length but four bytes is refused rather than read in part.
    if (!v || v->type != 4 /* REG_DWORD */ || v->data.size() != 4)
        return std::nullopt;
    DWORD result;
    std::memcpy(&result, v->data.data(), 4);
    return result;
}

std::vector<uint8_t> RegistryTree::stringBytes(std::u16string_view text, bool terminated) {
    // The buffer is zero-filled, so the terminator needs no write: "ab" terminated takes (2 + 1) ×
    // 2 = 6 bytes, the last two zero.
    std::vector<uint8_t> data((text.size() + (terminated ? 1 : 0)) * sizeof(char16_t), 0);
    // Empty text skips the copy, since its data pointer may be null.
    if (!text.empty())
        std::memcpy(data.data(), text.data(), text.size() * sizeof(char16_t));
    return data;
}

std::u16string RegistryTree::textOf(const std::vector<uint8_t>& data) {
    // An odd trailing byte is dropped by the division: 5 bytes give 2 characters.
    std::u16string text(data.size() / sizeof(char16_t), u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
    // Anything after the first zero character, such as the rest of a multi-string, is cut off.
    size_t end = text.find(u'\0');
    if (end != std::u16string::npos)
        text.resize(end);
    return text;
}

} // namespace platform
