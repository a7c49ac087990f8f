// Text helpers of the host program: its arguments and output are UTF-8, the platform's
// texts UTF-16; registry values are shown and parsed as a person writes them.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <optional>
#include <string>
#include <vector>

std::u16string fromUtf8(const std::string& text);
std::string toUtf8(const std::u16string& text);
// Whether the bytes are UTF-8 text: no stray or missing continuation byte, no overlong
// form, no surrogate, nothing above U+10FFFF. fromUtf8 turns anything else into U+FFFD, so
// two distinct arguments would name one entry.
bool isUtf8(const std::string& text);
// The bytes as a person can type them again: printable ASCII as it is, every other byte
// as \xHH.
std::string escapedBytes(const std::string& text);

// "REG_SZ", "sz", "dword", ... to the registry type; nullopt when unknown.
std::optional<DWORD> parseValueType(const std::string& name);
std::string valueTypeName(DWORD type);
// The bytes of a value of that type given as text: a text, a number (decimal or 0x hex),
// hexadecimal bytes (spaces allowed) or, for REG_MULTI_SZ, several texts. nullopt when
// malformed, with problem telling the person what to write instead.
std::optional<std::vector<uint8_t>> parseValue(DWORD type, const std::vector<std::string>& texts,
                                               std::string& problem);
// A value as text: strings as they are (each string of a REG_MULTI_SZ on its own line),
// numbers in decimal and hex, other data as hexadecimal bytes.
std::string formatValue(DWORD type, const std::vector<uint8_t>& data);
// The same for a listing line that names the value and its type: a tab and the value, or
// for a REG_MULTI_SZ each string on a line of its own after the indent.
std::string listedValue(DWORD type, const std::vector<uint8_t>& data, const std::string& indent);

// A number as a person writes it: decimal, or hexadecimal after 0x (a leading 0 is no octal
// prefix); nullopt when malformed. The host's pipeline layer reads them so for the job
// commands (host/pipeline/NumberText.h) and gives the reading to every command, so that a
// number means one thing wherever it is given.
namespace hostjob {
std::optional<long long> ParseNumber(const std::string& text);
// The same number when it lies in [low, high].
bool ParseNumber(const std::string& text, long low, long high, long& value);
} // namespace hostjob

// The names of a key's subkeys (values false) or of its values, in the registry's order,
// whatever their length. ERROR_SUCCESS, or the error that stopped the listing before its
// end.
LONG listRegistryNames(HKEY key, bool values, std::vector<std::u16string>& names);
