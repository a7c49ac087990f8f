/*
 * Tests the registry layer against a store that machine::reset clears before and after each test.
 * Each test works under the fixture's key below HKEY_CURRENT_USER, writing through RegSetValueExW
 * and RegCreateKeyExW and reading back through the query, enumeration and info calls. The tests
 * cover value types and bytes, the size-then-data protocol, names that compare ignoring case but
 * keep the case they were made with, enumeration order and name length limits, deletion and stale
 * handles, handle access rights, code page conversion in the A functions, the seeded machine, and
 * the refusal of names with an unpaired surrogate.
 */
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture that gives every test a fresh store and key_, an all-access handle on a test key; the
// helpers wrap RegSetValueExW for text and DWORD values.
class RegistryTest : public ::testing::Test {
protected:
    // Resetting first means no key or value from an earlier test is seen; a failed ASSERT here
    // stops the test before its body can use a null key_.
    void SetUp() override {
        machine::reset();
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tarn\\Test", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    // Closes the fixture's handle, then clears the store again so nothing made by the test
    // outlives it.
    void TearDown() override {
        RegCloseKey(key_);
        machine::reset();
    }

    // The byte count is UTF-16 units times two, plus one unit when terminated: "Tarn" gives (4 +
    // 1) * 2 = 10 bytes, "abc" unterminated gives 3 * 2 = 6. The terminator bytes are read past
    // the view's end, so text must come from a terminated literal.
    LONG setText(HKEY key, const char16_t* name, std::u16string_view text, bool terminated = true) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                              static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * 2));
    }
    // Stores the DWORD's 4 bytes as they lie in memory, typed REG_DWORD.
    LONG setDword(HKEY key, const char16_t* name, DWORD value) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    }

    // Opened in SetUp with KEY_ALL_ACCESS and closed in TearDown.
    HKEY key_ = nullptr;
};

// Writes a REG_SZ, a REG_DWORD and a REG_BINARY value, then reads each back, checking that the
// type is kept and that short or null buffers report the size needed.
TEST_F(RegistryTest, ValuesKeepTypeAndBytesAndAnswerTheSizeProtocol) {
    ASSERT_EQ(setText(key_, u"Name", u"Tarn"), ERROR_SUCCESS);
    ASSERT_EQ(setDword(key_, u"Count", 42), ERROR_SUCCESS);
    const BYTE blob[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(RegSetValueExW(key_, u"Blob", 0, REG_BINARY, blob, 4), ERROR_SUCCESS);

    // Size query: a null buffer answers the size (with the terminator, as stored).
    DWORD type = 0, size = 0;
    // Queried as "name" though written as "Name"; the 10 bytes are four UTF-16 units plus the
    // terminator that setText stored.
    EXPECT_EQ(RegQueryValueExW(key_, u"name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 10u);
    // Too small: ERROR_MORE_DATA with the size needed.
    BYTE buffer[64];
    // 4 bytes is less than the 10 stored, so the call fails and overwrites size with the 10
    // needed.
    size = 4;
    EXPECT_EQ(RegQueryValueExW(key_, u"NAME", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    // size must be set again because the failed call left 10 in it.
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key_, u"Name", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    // The stored terminator lets the buffer be read as a null-terminated string.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), u"Tarn");

    DWORD count = 0;
    // Exactly the 4 bytes of a DWORD, so the read fits without spare room.
    size = 4;
    EXPECT_EQ(
        RegQueryValueExW(key_, u"Count", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(count, 42u);
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key_, u"Blob", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    // Binary data comes back with its exact length, 4, not the 64 offered.
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(buffer, blob, 4), 0);

    EXPECT_EQ(RegQueryValueExW(key_, u"Missing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // A data buffer with no size pointer is refused with ERROR_INVALID_PARAMETER: there is no
    // count bounding the write.
    EXPECT_EQ(RegQueryValueExW(key_, u"Name", nullptr, &type, buffer, nullptr),
              ERROR_INVALID_PARAMETER);
}

// A REG_SZ stored without terminator keeps its 6 bytes; a read adds a terminator only when the
// buffer has room past the data, and never writes beyond the size given.
TEST_F(RegistryTest, AStringStoredWithoutTerminatorReadsSafely) {
    ASSERT_EQ(setText(key_, u"Bare", u"abc", false), ERROR_SUCCESS);
    DWORD size = 0, type = 0;
    EXPECT_EQ(RegQueryValueExW(key_, u"Bare", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u); // the stored bytes, as they are
    // With room to spare, the read is terminated; the size stays that of the data.
    char16_t text[8];
    // Filling with '#' makes any unit written past the data visible.
    std::fill(std::begin(text), std::end(text), u'#');
    // 16 bytes of room: the 6 data bytes plus a 2-byte terminator fit, yet the size reported stays
    // 6.
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExW(key_, u"Bare", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    // Holds only because a terminator landed at text[3]; otherwise the '#' fill would run into the
    // string.
    EXPECT_EQ(std::u16string(text), u"abc");
    // Exactly the data's size: no room for a terminator, and none written past it.
    char16_t exact[4] = {u'#', u'#', u'#', u'#'};
    // 6 bytes covers exact[0..2] only; exact[3] occupies bytes 6 and 7, outside the given size.
    size = 6;
    EXPECT_EQ(
        RegQueryValueExW(key_, u"Bare", nullptr, &type, reinterpret_cast<BYTE*>(exact), &size),
        ERROR_SUCCESS);
    // Still '#' when the read wrote nothing beyond the 6 bytes it was allowed.
    EXPECT_EQ(exact[3], u'#');
}

// Checks that key and value names match ignoring case while keeping the case first written.
TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
    HKEY sub = nullptr;
    DWORD disposition = 0;
    // Makes two levels in one call; disposition reports that the key was new.
    ASSERT_EQ(RegCreateKeyExW(key_, u"Mixed\\Case", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(sub);
    // The same path in other case opens the existing key rather than making a second one.
    ASSERT_EQ(RegCreateKeyExW(key_, u"MIXED\\case", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // Both writes target one value: the second matches "Value" ignoring case and replaces its
    // data.
    ASSERT_EQ(setText(sub, u"Value", u"1"), ERROR_SUCCESS);
    ASSERT_EQ(setText(sub, u"VALUE", u"2"), ERROR_SUCCESS); // the same value, renamed never
    RegCloseKey(sub);

    char16_t name[32];
    DWORD length = 32;
    EXPECT_EQ(RegEnumKeyExW(key_, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Enumeration returns the case first used, "Mixed", not the later "MIXED".
    EXPECT_EQ(std::u16string(name), u"Mixed");
    // Every component differs in case from how it was made, the fixture's own path included.
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\TARN\\test\\mixed\\CASE", 0, KEY_READ, &sub),
        ERROR_SUCCESS);
    length = 32;
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegEnumValueW(sub, 0, name, &length, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Value");
    // 4 bytes is "2" plus terminator at two bytes each, so the second write's data was kept under
    // the first name.
    EXPECT_EQ(size, 4u);
    RegCloseKey(sub);
}

// Checks enumeration order, the name length protocol and the counts and maxima of
// RegQueryInfoKeyW.
TEST_F(RegistryTest, EnumerationOrderAndTheNameProtocol) {
    for (const char16_t* k : {u"beta", u"Alpha", u"gamma"}) {
        HKEY sub;
        ASSERT_EQ(RegCreateKeyExW(key_, k, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(sub);
    }
    for (const char16_t* v : {u"zeta", u"Eta", u"theta"})
        ASSERT_EQ(setDword(key_, v, 1), ERROR_SUCCESS);

    // Subkeys in alphabetical order ignoring case; values in the order they were made.
    std::vector<std::u16string> keys, values;
    char16_t name[16];
    DWORD length = 16;
    // &(length = 16) resets the in/out length before every call, since each success overwrites it
    // with the name's length; the loop ends at the first failure, ERROR_NO_MORE_ITEMS once the
    // list is done.
    for (DWORD i = 0; RegEnumKeyExW(key_, i, name, &(length = 16), nullptr, nullptr, nullptr,
                                    nullptr) == ERROR_SUCCESS;
         ++i)
        keys.push_back(name);
    for (DWORD i = 0; RegEnumValueW(key_, i, name, &(length = 16), nullptr, nullptr, nullptr,
                                    nullptr) == ERROR_SUCCESS;
         ++i)
        values.push_back(name);
    // "Alpha", made second, sorts first because case is ignored.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    // Values come back in creation order, not sorted: "zeta" stays first.
    EXPECT_EQ(values, (std::vector<std::u16string>{u"zeta", u"Eta", u"theta"}));
    length = 16;
    // Index 3 is one past the three subkeys.
    EXPECT_EQ(RegEnumKeyExW(key_, 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // A name buffer without room for the terminator: ERROR_MORE_DATA.
    length = 5;
    // 5 units hold "Alpha" but not its terminator, which needs a sixth.
    EXPECT_EQ(RegEnumKeyExW(key_, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    // Data too small in an enumeration: ERROR_MORE_DATA with the size.
    BYTE one;
    // One byte against a 4-byte DWORD: the name is returned but the data call fails and reports 4.
    DWORD size = 1;
    length = 16;
    EXPECT_EQ(RegEnumValueW(key_, 0, name, &length, nullptr, nullptr, &one, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);

    DWORD subKeys = 0, maxKey = 0, count = 0, maxName = 0, maxData = 0;
    // Maxima are in characters without terminator: maxKey 5 for "Alpha" and "gamma", maxName 5 for
    // "theta", maxData 4 for the DWORDs.
    EXPECT_EQ(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subKeys, &maxKey, nullptr, &count,
                               &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(maxKey, 5u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(maxName, 5u);
    EXPECT_EQ(maxData, 4u);
}

// Key name components may be up to 255 UTF-16 units and value names up to 16383; longer ones are
// refused without side effects.
TEST_F(RegistryTest, NamesFollowTheRegistrysLimits) {
    const std::u16string longestKey(255, u'k'), longestValue(16383, u'v');
    // The limit is per component: 256 units is refused even between components that fit, and a
    // refused path makes none of its parts.
    const struct {
        std::u16string subKey;
        LONG expected;
    } kKeys[] = {
        {longestKey, ERROR_SUCCESS},
        {longestKey + u"k", ERROR_INVALID_PARAMETER},
        {u"Fits\\" + longestKey + u"k" + u"\\Below", ERROR_INVALID_PARAMETER},
        {u"Fits\\" + longestKey, ERROR_SUCCESS},
    };
    for (const auto& c : kKeys) {
        HKEY sub = nullptr;
        // On failure the subkey's length is printed to tell the cases apart.
        EXPECT_EQ(RegCreateKeyExW(key_, c.subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &sub, nullptr),
                  c.expected)
            << c.subKey.size();
        if (sub)
            RegCloseKey(sub);
    }
    // "Fits" exists because the fourth case made it; what the third case would have made below it
    // must not.
    HKEY refused = nullptr;
    EXPECT_EQ(RegOpenKeyExW(key_, u"Fits", 0, KEY_READ, &refused), ERROR_SUCCESS)
        << "the key of the refused path was not made either";
    HKEY below = nullptr;
    EXPECT_EQ(RegOpenKeyExW(refused, (longestKey + u"k").c_str(), 0, KEY_READ, &below),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(refused);

    // 16383 units fits, 16384 is refused, and a later value is still written normally.
    EXPECT_EQ(setDword(key_, longestValue.c_str(), 1), ERROR_SUCCESS);
    EXPECT_EQ(setDword(key_, (longestValue + u"v").c_str(), 2), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(setDword(key_, u"After", 3), ERROR_SUCCESS);

    // Every name is listed whole, whatever its length, and so are the names after it.
    DWORD maxKey = 0, maxName = 0;
    // maxKey is the longest component, 255, whether it came from the direct child or from below
    // "Fits"; maxName is 16383.
    ASSERT_EQ(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, &maxKey, nullptr, nullptr,
                               &maxName, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(maxKey, 255u);
    EXPECT_EQ(maxName, 16383u);
    // maxName + 1 units holds the longest name and its terminator.
    std::vector<char16_t> name(maxName + 1);
    std::vector<std::u16string> values;
    for (DWORD i = 0;; ++i) {
        // Reset every pass because each success overwrites length with the name's length in units.
        DWORD length = DWORD(name.size());
        if (RegEnumValueW(key_, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // Building from length keeps the whole name without relying on the terminator; the refused
        // 16384-unit name never appears.
        values.emplace_back(name.data(), length);
    }
    EXPECT_EQ(values, (std::vector<std::u16string>{longestValue, u"After"}));
}

// Each enumeration call sees the store as it is at that call; indices are not a snapshot from the
// first call.
TEST_F(RegistryTest, AnEnumerationSeesWhatChangesBetweenItsCalls) {
    for (const char16_t* v : {u"one", u"two", u"three"})
        ASSERT_EQ(setDword(key_, v, 1), ERROR_SUCCESS);
    char16_t name[16];
    DWORD length = 16;
    const auto valueAt = [&](DWORD i) {
        length = 16;
        return RegEnumValueW(key_, i, name, &length, nullptr, nullptr, nullptr, nullptr) ==
                       ERROR_SUCCESS
                   ? std::u16string(name)
                   : u"<none>";
    };
    const auto keyAt = [&](DWORD i) {
        length = 16;
        return RegEnumKeyExW(key_, i, name, &length, nullptr, nullptr, nullptr, nullptr) ==
                       ERROR_SUCCESS
                   ? std::u16string(name)
                   : u"<none>";
    };
    EXPECT_EQ(valueAt(0), u"one");
    EXPECT_EQ(valueAt(1), u"two");
    ASSERT_EQ(RegDeleteValueW(key_, u"one"), ERROR_SUCCESS);
    // With "one" gone the rest move up: "two" is at 0 and "three" at 1.
    EXPECT_EQ(valueAt(1), u"three");
    ASSERT_EQ(setDword(key_, u"four", 4), ERROR_SUCCESS);
    // A new value goes at the end, index 2 among the three left.
    EXPECT_EQ(valueAt(2), u"four");
    EXPECT_EQ(valueAt(3), u"<none>");

    EXPECT_EQ(keyAt(0), u"<none>");
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key_, u"Made", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
    // The subkey made after the earlier empty listing shows at index 0.
    EXPECT_EQ(keyAt(0), u"Made");
    // A key deleted and made again under the same name and another key handle.
    ASSERT_EQ(RegDeleteKeyW(key_, u"Made"), ERROR_SUCCESS);
    // After the deletion index 0 has nothing again.
    EXPECT_EQ(keyAt(0), u"<none>");
}

// Checks value deletion ignoring case, refusal to delete a key with subkeys, and handles that go
// stale with their key.
TEST_F(RegistryTest, DeletionOfValuesAndKeys) {
    HKEY sub, leaf;
    ASSERT_EQ(
        RegCreateKeyExW(key_, u"Sub\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &leaf, nullptr),
        ERROR_SUCCESS);
    // A second handle on "Sub", made in the same call as "Leaf".
    ASSERT_EQ(RegOpenKeyExW(key_, u"Sub", 0, KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
    ASSERT_EQ(setDword(leaf, u"v", 1), ERROR_SUCCESS);
    // "V" deletes "v" ignoring case; the second try finds nothing.
    EXPECT_EQ(RegDeleteValueW(leaf, u"V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(leaf, u"V"), ERROR_FILE_NOT_FOUND);
    // A key with subkeys cannot be deleted; a leaf can, and its handles go stale.
    EXPECT_EQ(RegDeleteKeyW(key_, u"Sub"), ERROR_ACCESS_DENIED);
    // Path given in other case; it still reaches the leaf.
    EXPECT_EQ(RegDeleteKeyW(key_, u"sub\\leaf"), ERROR_SUCCESS);
    // The leaf handle stays open but its key is gone: writes fail rather than bring it back.
    EXPECT_EQ(setDword(leaf, u"v", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyW(key_, u"Sub\\Leaf"), ERROR_FILE_NOT_FOUND);
    // With its only subkey gone, "Sub" can now be deleted.
    EXPECT_EQ(RegDeleteKeyW(key_, u"Sub"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(key_, u"Sub", 0, KEY_READ, &leaf), ERROR_FILE_NOT_FOUND);
    RegCloseKey(leaf);
    RegCloseKey(sub);
}

// A key read a moment ago (its existence and its listing are kept while the store is
// unchanged) and then deleted through another handle is deleted for every call after.
TEST_F(RegistryTest, AKeyReadThenDeletedIsDeletedForTheNextCall) {
    HKEY gone = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(key_, u"Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &gone, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(setDword(gone, u"v", 1), ERROR_SUCCESS);
    char16_t name[16];
    DWORD length = 16;
    // Two identical reads with no change between them, so the second one is answered while the
    // listing is kept.
    ASSERT_EQ(RegEnumValueW(gone, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    length = 16;
    ASSERT_EQ(RegEnumValueW(gone, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Deleted through key_, not through gone.
    ASSERT_EQ(RegDeleteKeyW(key_, u"Gone"), ERROR_SUCCESS);
    length = 16;
    // The kept listing does not outlive the deletion: the next call through gone sees the key
    // deleted.
    EXPECT_EQ(RegEnumValueW(gone, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(setDword(gone, u"v", 2), ERROR_KEY_DELETED);
    RegCloseKey(gone);
}

// A handle on a deleted key stays a handle on a deleted key when other keys are made after
// it: neither the next key made beside it nor one made anew under its own name is reached.
TEST_F(RegistryTest, AHandleOnADeletedKeyNeverReachesAKeyMadeAfter) {
    // Case one makes a sibling after the deletion; case two makes a new key under the deleted
    // key's own name.
    const struct {
        const char* label;
        const char16_t* made; // the key made after the deletion
    } cases[] = {{"another name", u"Other"}, {"the same name", u"Gone"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HKEY gone = nullptr, made = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(key_, u"Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &gone, nullptr),
            ERROR_SUCCESS);
        // gone is still open when its key is deleted.
        ASSERT_EQ(RegDeleteKeyW(key_, u"Gone"), ERROR_SUCCESS);
        ASSERT_EQ(
            RegCreateKeyExW(key_, c.made, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(setDword(made, u"Kept", 1), ERROR_SUCCESS);
        // Neither a write nor a delete through gone reaches the newly made key, even when it has
        // the same name.
        EXPECT_EQ(setDword(gone, u"Stray", 2), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteValueW(gone, u"Kept"), ERROR_KEY_DELETED);
        // Preset to 9; only the return code is checked.
        DWORD values = 9;
        EXPECT_EQ(RegQueryInfoKeyW(gone, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &values, nullptr, nullptr, nullptr, nullptr),
                  ERROR_KEY_DELETED);
        // The key made after has its own value and no other.
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(made, u"Kept", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
        // "Stray" never landed on made, so the refused write went nowhere.
        EXPECT_EQ(RegQueryValueExW(made, u"Stray", nullptr, nullptr, nullptr, &size),
                  ERROR_FILE_NOT_FOUND);
        RegCloseKey(gone);
        RegCloseKey(made);
        // Removing the made key lets the next case make "Gone" fresh.
        ASSERT_EQ(RegDeleteKeyW(key_, c.made), ERROR_SUCCESS);
    }
}

// Checks that each handle carries its own rights and that a closed handle stops working.
TEST_F(RegistryTest, HandlesAndAccessRights) {
    HKEY reader;
    // A null subkey opens another handle on key_'s own key, with KEY_READ only.
    ASSERT_EQ(RegOpenKeyExW(key_, nullptr, 0, KEY_READ, &reader), ERROR_SUCCESS);
    EXPECT_EQ(setDword(reader, u"v", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reader, u"v"), ERROR_ACCESS_DENIED);
    HKEY sub;
    EXPECT_EQ(
        RegCreateKeyExW(reader, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
        ERROR_ACCESS_DENIED);
    HKEY writer;
    // An empty subkey also names the key itself; this handle may only set values.
    ASSERT_EQ(RegOpenKeyExW(key_, u"", 0, KEY_SET_VALUE, &writer), ERROR_SUCCESS);
    EXPECT_EQ(setDword(writer, u"v", 1), ERROR_SUCCESS);
    DWORD size = 4;
    // A set-only handle cannot read, not even a size query.
    EXPECT_EQ(RegQueryValueExW(writer, u"v", nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);
    // The second close fails; the closed handle is refused by later calls too.
    EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(reader, u"v", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);
    RegCloseKey(writer);
}

// machine::setAnsiCodePage picks the code page for the A functions; names and text given to them
// are converted to UTF-16 for the store and back on the way out.
TEST_F(RegistryTest, TheAFunctionsConvertThroughTheAnsiCodePage) {
    machine::setAnsiCodePage(1251);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\\xCF\xF0\xE8\xED\xF2\xE5\xF0", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char text[] = "\xC4\xE0";
    // 3 bytes: two single-byte characters and the terminating zero.
    ASSERT_EQ(
        RegSetValueExA(key, "\xC8\xEC\xFF", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 3),
        ERROR_SUCCESS);
    // The W view sees the text converted to UTF-16.
    char16_t wide[8];
    DWORD size = sizeof wide;
    EXPECT_EQ(RegQueryValueExW(key, u"\u0418\u043C\u044F", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(wide), &size),
              ERROR_SUCCESS);
    // The 3 stored bytes become 6 in UTF-16: two characters and a terminator at two bytes each.
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::u16string(wide), u"\u0414\u0430");
    // The A view converts back; a size query answers the converted size.
    char narrow[8];
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "\xC8\xEC\xFF", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    // A size query in the A view answers the size after converting back, 3, not the 6 stored.
    EXPECT_EQ(size, 3u);
    size = sizeof narrow;
    EXPECT_EQ(RegQueryValueExA(key, "\xC8\xEC\xFF", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(narrow), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(narrow, text);
    char name[8];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // The enumerated name comes back as the same bytes it was made with.
    EXPECT_STREQ(name, "\xC8\xEC\xFF");
    RegCloseKey(key);
}

// A reset machine already holds seeded keys and values under HKEY_LOCAL_MACHINE.
TEST_F(RegistryTest, ANewMachineIsSeeded) {
    HKEY options;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_READ,
                            &options),
              ERROR_SUCCESS);
    char16_t text[32];
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExW(options, u"ProductType", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"WinNT");
    RegCloseKey(options);
    // failNext makes the next call to the named function fail with the given code, even for a key
    // that exists.
    machine::failNext("RegOpenKeyExW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM", 0, KEY_READ, &options),
              ERROR_ACCESS_DENIED);
}

// The store keeps names as UTF-8, which has no form for a surrogate without its pair: such
// a name would come back as another (U+FFFD), or meet a distinct name in one entry (D800 'A'
// and the pair D800 DC41 both became U+10041). Such names are refused; nothing else changes.
TEST_F(RegistryTest, NamesWithAnUnpairedSurrogateMeetNoOtherName) {
    // A valid pair, stored first so every later refusal can be checked against it.
    const char16_t paired[] = {0xD800, 0xDC41, 0};
    ASSERT_EQ(setDword(key_, paired, 2), ERROR_SUCCESS);
    const char16_t highThenLetter[] = {0xD800, u'A', 0};
    const char16_t lowAlone[] = {0xDC00, 0};
    const char16_t highAtEnd[] = {u'x', 0xD801, 0};
    // The three unpaired forms: a high surrogate followed by a letter, a low one alone, and a high
    // one at the end.
    for (const char16_t* name : {highThenLetter, lowAlone, highAtEnd}) {
        SCOPED_TRACE(int(name[0]));
        // Only the refusal is asserted, not which error code.
        EXPECT_NE(setDword(key_, name, 1), ERROR_SUCCESS);
        DWORD value = 0, size = 4;
        // Not found: the lookup does not land on the pair's entry, as a lossy conversion could.
        EXPECT_EQ(
            RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_FILE_NOT_FOUND);
        HKEY sub = nullptr;
        // Keys with such names are refused as well.
        EXPECT_NE(
            RegCreateKeyExW(key_, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
    }
    DWORD value = 0, size = 4;
    ASSERT_EQ(
        RegQueryValueExW(key_, paired, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    // Still 2: none of the refused writes of 1 replaced the pair's value.
    EXPECT_EQ(value, 2u);
    char16_t name[8] = {};
    DWORD length = 8;
    ASSERT_EQ(RegEnumValueW(key_, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // length is 2 units, the pair itself, so the name came back unchanged.
    EXPECT_EQ(std::u16string(name, length), std::u16string(paired));
    length = 8;
    EXPECT_EQ(RegEnumValueW(key_, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // The refused creates made no subkey.
    EXPECT_EQ(RegEnumKeyExW(key_, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

} // namespace
