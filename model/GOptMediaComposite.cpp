/*
 * Constructs tray media lists; each constructor hands its owner id and auxiliary value to the
 * shared value list.
 */
#include "model/GOptMediaComposite.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(GOptMediaComposite);

GOptMediaComposite::GOptMediaComposite() : GOptionValueList(0, 0) {}

GOptMediaComposite::GOptMediaComposite(WORD ownerId, WORD auxiliary)
    : GOptionValueList(ownerId, auxiliary) {}

GOptMediaComposite::~GOptMediaComposite() = default;
