#include "winnt40/services/GDriverInterface.h"

// The virtual base's constructor that runs is the most derived class's choice; this one is
// never called for it.
GDriverInterface::GDriverInterface()
    : GDriverObjectBase(nullptr, KvWString(), KvWString(), KvWString()) {}

GDriverInterface::~GDriverInterface() = default;
