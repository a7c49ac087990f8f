/*
 * Answers the fixed version words and build stamps the header declares.
 */
#include "model/DriverVersion.h"

void GetDriverVersion(DWORD& first, DWORD& second) {
    first = 0x40002;
    second = 0x10008;
}

const char* GetBuildDate() { return "Jun 19 2001"; }

const char* GetBuildTime() { return "11:09:12"; }
