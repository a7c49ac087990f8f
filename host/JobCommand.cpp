#include "host/Commands.h"
int jobCommand(const Arguments&) { return usageError("job", "not yet"); }
