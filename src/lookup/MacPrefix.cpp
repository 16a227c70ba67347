// The MAC prefix: portable, no Windows headers.
#include "MacPrefix.h"

#include "HexDigit.h"

void NormalizeMacPrefix(const char *macText, char *prefix)
{
    int count = 0;
    for (const char *p = macText; *p != '\0' && count < MAC_PREFIX_DIGITS; ++p) {
        if (IsHexDigit(*p))
            prefix[count++] = *p;
    }
    prefix[count] = '\0';
}
