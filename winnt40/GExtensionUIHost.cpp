#include "winnt40/GExtensionUIHost.h"

WORD GExtensionUIHost::Initialize(GUIData*, WORD) { return 0; }

WORD GExtensionUIHost::Destroy() { return 1; }
