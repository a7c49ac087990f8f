// How many times the classes of the process-wide factory have changed: every registration and
// every removal counts, and so does the factory's end. A module brings its classes and takes
// them away as it is loaded and unloaded, so what a caller remembers about classes (by the
// address of their type records, which a module loaded later may reuse) holds while this
// number stays the same.
#pragma once

#include <cstdint>

uint32_t KvFactoryChanges();
