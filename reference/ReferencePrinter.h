// The reference printer: the printer model of a representative colour laser printer (an
// A4/Letter engine at 600 dpi, with 1200 and 300 dpi as further resolutions, a duplex
// unit, a multi-purpose tray, a standard tray, an optional 500-sheet feeder, a face-down
// bin and an optional four-bin stacker), built with the model's own classes and saved
// with the class library's persistence as the printer driver's data file.
//
// The data file holds one object graph: a root composite whose children are the model root
// (353, holding the printer peripheral 76 whose configuration the whole driver reads), the
// paper-id mapping (191), the operating system's tray map (84) and the resource mappings
// (194). The variants differ in the output driver that the printer holds; the XL variant is
// the VQL 5 model whose driver the printer's install operation has replaced by an XL driver.
#pragma once

#include "model/GConfiguration.h"
#include "persist/MPersistentObject.h"

#include <memory>
#include <string>

enum class OutputLanguage { kVql5, kPostScript, kXL };

// The root composite of the driver data file; the caller owns it.
std::unique_ptr<MPersistentObject> BuildReferencePrinter(OutputLanguage language);

// Writes the root as the driver data file: one object graph on a plain binary stream.
// False when the file could not be written whole.
bool SaveDriverDataFile(const MPersistentObject& root, const std::string& path);

// Serial number 0 on every object of a model: the objects its composites reach, and those
// its printer peripheral holds beside its children (settings and configurations).
void ClearModelSerialNumbers(MPersistentObject& root);

// The configuration of a peripheral of the model (the printer, its job-control writer or
// its output driver): its own part followed by its children's. Null for anything that is
// no pipeline element.
GConfiguration* PeripheralConfiguration(MPersistentObject* peripheral);
