// The drivers of the reference printer as the spooler knows them: one driver name and one
// driver data file per output language. The build makes the data files beside the host
// program, which installs the driver of that name from there when a printer is added.
#pragma once

struct ReferenceDriver {
    // The name under which the spooler keeps the driver.
    const char* driverName;
    // The driver data file, without a directory.
    const char* dataFile;
};

inline constexpr ReferenceDriver kReferenceDrivers[] = {
    {"Tarn ColorLaser 5600 VQL", "TCL5600V.DAT"},
    {"Tarn ColorLaser 5600 PS", "TCL5600P.DAT"},
};
