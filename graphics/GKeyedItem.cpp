/*
 * Defines the keyed item's virtual destructor out of line.
 */
#include "graphics/GKeyedItem.h"

GKeyedItem::~GKeyedItem() = default;
