// The module's exported printer-driver entry points live here.
