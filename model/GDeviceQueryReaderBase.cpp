/*
 * Stores the constructor's values as given and answers the two texts by reference; nothing here
 * assigns them, so they stay empty unless a derived reader does.
 */
#include "model/GDeviceQueryReaderBase.h"

GDeviceQueryReaderBase::GDeviceQueryReaderBase(DWORD first, DWORD second,
                                               const KvWString& printerName)
    : first_(first), second_(second), printerName_(printerName) {}

GDeviceQueryReaderBase::~GDeviceQueryReaderBase() = default;

const KvCString& GDeviceQueryReaderBase::GetFirstString() const { return firstString_; }

const KvCString& GDeviceQueryReaderBase::GetSecondString() const { return secondString_; }
