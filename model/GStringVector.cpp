/*
 * The single explicit instantiation that the header's extern template defers to.
 */
#include "model/GStringVector.h"

template class GValueVector<KvCString>;
