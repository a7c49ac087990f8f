// What the host's job commands (pipeline, render) share: the page filters a person may put
// before the printer, by name, and the chain a job gets when the person names none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class GFilter;
class KvCString;

namespace hostjob {

struct FilterKind {
    const char* name;
    GFilter* (*make)();
};

// The filter of that name, or null.
const FilterKind* FindFilter(const std::string& name);
// Every filter's name, separated by ", ".
std::string FilterNames();
// The chain of an application's job: every page filter, each of which works on the document
// only when its settings ask for it (the watermark when one is chosen, n-up with more than
// one page per sheet, ...). In order: the filters that change what is on a page, then those
// that lay the pages out on sheets, then those that order, copy and pass the sheets.
std::vector<const FilterKind*> JobChain();

// The words of the text (separated by single spaces) in lines of at most width characters
// (a longer word stands alone), each line starting with the indent and ending in a newline.
std::string Wrapped(const std::string& text, const std::string& indent, size_t width);

// UTF-8, the host's arguments and output, to UTF-16, the driver's and the platform's texts,
// and back. Bytes that are no UTF-8 become U+FFFD (the host takes no such arguments).
std::u16string Utf16(std::string_view utf8);
std::string Utf8(std::u16string_view text);
// A narrow text of the settings, which are in the machine's code page, as UTF-8.
std::string CodePageToUtf8(const KvCString& text);

} // namespace hostjob
