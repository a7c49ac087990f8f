#include "host/Commands.h"
int sheetCommand(const Arguments&) { return usageError("sheet", "not yet"); }
