/*
 * Constructs and destroys booklet value lists; the default one has owner id and auxiliary 0.
 */
#include "model/GBookletComposite.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(GBookletComposite);

GBookletComposite::GBookletComposite() : GOptionValueList(0, 0) {}

GBookletComposite::GBookletComposite(WORD ownerId, WORD auxiliary)
    : GOptionValueList(ownerId, auxiliary) {}

GBookletComposite::~GBookletComposite() = default;
