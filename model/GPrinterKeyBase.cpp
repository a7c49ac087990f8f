/*
 * Supplies the base key's IsSame, which matches no key, itself included.
 */
#include "model/GPrinterKeyBase.h"

bool GPrinterKeyBase::IsSame(const GPrinterKeyBase&) const { return false; }
