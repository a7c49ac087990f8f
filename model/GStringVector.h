// An ordered vector of narrow texts with the growth rule of the composites' child arrays;
// lines compare by length and bytes.
#pragma once

#include "kv/KvCString.h"
#include "persist/GValueVector.h"

using GStringVector = GValueVector<KvCString>;

extern template class GValueVector<KvCString>;
