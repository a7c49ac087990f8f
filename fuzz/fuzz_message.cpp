// Formatting a catalogued message with an outside text argument never overruns.
#include "kv/KvMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    KvFormattedMessage message(KvCoreMessages::SynStream(), text.c_str(), text.c_str());
    if (std::strlen(message.text()) > KvFormattedMessage::kMaxLength)
        __builtin_trap();
    return 0;
}
