// The MAC prefix: the hexadecimal digits a user typed at the start of an address.
#pragma once

enum { MAC_PREFIX_DIGITS = 6, MAC_PREFIX_SIZE = MAC_PREFIX_DIGITS + 1 };

// Writes into prefix (room for MAC_PREFIX_SIZE bytes) the first six hexadecimal digits of the
// NUL-terminated macText, in the case typed, skipping every other byte; then a NUL.
void NormalizeMacPrefix(const char *macText, char *prefix);
