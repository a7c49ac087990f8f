/*
 * Reads the job-start settings the output drivers share. ReadJobResolution passes each value it
 * reads through UsableResolution, and its two results then feed SelectDitherMatrix, so a driver
 * calls it first.
 */
#include "output/DriverSettings.h"

#include "graphics/GDitherMatrix.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildArrayIterator.h"

#include <memory>

bool ReadValue(MPersistentObject* where, uint32_t key, SHORT& value) {
    const std::optional<SHORT> found = ValueOf(where, key);
    if (found)
        value = *found;
    return found.has_value();
}

WORD UsableResolution(SHORT resolution) {
    // For example, -1 or 0 gives 600 and 300 stays 300.
    return resolution > 0 ? WORD(resolution) : kDriverDefaultResolution;
}

void ReadJobResolution(MPersistentObject* section, WORD& x, WORD& y) {
    x = y = kDriverDefaultResolution;
    MPersistentObject* group = section ? section->FindByKey(keys::kResolution) : nullptr;
    const std::optional<SHORT> readX = ValueOf(group, keys::kResolutionX);
    const std::optional<SHORT> readY = ValueOf(group, keys::kResolutionY);
    // Both values must be present: a stored X of 300 with no Y leaves 600 by 600, not 300 by 600.
    if (readX && readY) {
        x = UsableResolution(*readX);
        y = UsableResolution(*readY);
    }
}

void SelectDitherMatrix(GCountedPtr& matrix, MPersistentObject* configuration,
                        MPersistentObject* section, WORD x, WORD y) {
    // Released first, so every early return below leaves no matrix from a previous job.
    matrix.Release();
    MPersistentObject* list =
        configuration ? configuration->FindByKey(keys::kDitherMatrices) : nullptr;
    const std::unique_ptr<MChildIterator> children(list ? list->NewChildIterator() : nullptr);
    // With no list, or with a list whose iterator is not an array iterator, the matrix stays
    // empty.
    const auto* iterator = dynamic_cast<const MChildArrayIterator*>(children.get());
    if (iterator == nullptr)
        return;
    // A selector the section lacks reads as 0.
    auto selector = [section](uint32_t key) { return WORD(ValueOr(section, key, 0)); };
    GDitherMatrix* found =
        FindDitherMatrix(x, y, selector(keys::kBitsPerPixel), selector(keys::kGrayConversion),
                         selector(keys::kResolutionEnhancement), *iterator);
    // A found matrix with zero width, zero height or no cells is not taken.
    if (found && found->GetWidth() > 0 && found->GetHeight() > 0 && found->GetCells())
        matrix.Assign(found);
}
