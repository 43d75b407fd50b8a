// Secret random bytes from the system, for seeds that outside input must not
// be able to guess (the settings reader's keyed hash).
#pragma once

#include <cstddef>

// Fills `to` with `length` bytes from the system's random source (getrandom
// or /dev/urandom on Linux, the system's preferred generator on Windows).
// False when the source could not give them all; `to` then holds whatever
// was got, which must not be relied on as secret.
bool SystemRandomBytes(void* to, std::size_t length);
