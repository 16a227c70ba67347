// nmap's nmap-mac-prefixes: portable, no Windows headers.
#include "Nmap.h"

std::string NmapLine(const std::string &prefix, const std::string &name)
{
    std::string line = prefix + " ";
    size_t room = kNmapLineBytes - 1 - line.size();
    std::string shown = name;
    for (char &c : shown) {
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = ' ';
    }
    size_t start = shown.find_first_not_of(' ');
    if (start == std::string::npos)
        return "";
    shown.erase(0, start);
    if (shown.size() > room) {
        size_t cut = room;
        while (cut > 0 && ((unsigned char)shown[cut] & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        shown.resize(cut);
    }
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    return line + shown + "\n";
}

// nmap has one name per prefix: the short names of its assignments.
void NmapWriter::Line(const std::string &prefix, const std::string &, const std::string &,
                      const std::string &names)
{
    *out_ += NmapLine(prefix, names);
}
