// What the driver tells the debugger about a printer's stored data it does not take: every
// call of the driver reads that data again, so a process is told each note once.
#pragma once

#include <cstdint>
#include <string>

// Tells the debugger the note unless this process was told it already; detail tells apart
// notes of the same text about different data (a hash of the bytes, say).
void TellDebuggerOnce(const std::u16string& note, uint64_t detail = 0);

// The note's text: printer 'NAME': then the ASCII text.
std::u16string PrinterNote(const char16_t* printer, size_t length, const std::string& text);
