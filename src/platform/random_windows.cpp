// The system's random source on Windows: the preferred generator of the
// cryptography API (bcrypt.dll, present since Windows Vista).
#include <windows.h>

#include <bcrypt.h>

#include "platform/random.h"

bool SystemRandomBytes(void* to, std::size_t length) {
  auto* out = static_cast<unsigned char*>(to);
  while (length > 0) {
    const ULONG chunk = static_cast<ULONG>(length > 0x40000000u ? 0x40000000u : length);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    out += chunk;
    length -= chunk;
  }
  return true;
}
