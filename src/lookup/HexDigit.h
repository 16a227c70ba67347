// Hexadecimal digits, for everything that reads addresses and prefixes. Portable.
#pragma once

// The value 0 to 15 of an ASCII hexadecimal digit in either case, or -1 for any other byte.
inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline bool IsHexDigit(char c)
{
    return HexValue(c) >= 0;
}
