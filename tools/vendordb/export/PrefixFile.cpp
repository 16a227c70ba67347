// The prefix files other tools read: portable, no Windows headers.
#include "PrefixFile.h"

#include "HexDigit.h"
#include "TextFormat.h"

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        char x = a[k] >= 'a' && a[k] <= 'z' ? (char)(a[k] - 'a' + 'A') : a[k];
        char y = b[k] >= 'a' && b[k] <= 'z' ? (char)(b[k] - 'a' + 'A') : b[k];
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

bool IsBlockPrefix(std::string_view mac)
{
    if (mac.size() != 6 && mac.size() != 7 && mac.size() != 9)
        return false;
    for (char c : mac) {
        if (HexValue(c) < 0)
            return false;
    }
    return true;
}

bool PrefixFileWriter::Takes(size_t) const
{
    return true;
}

// Without control characters: each would end or break the line.
std::string PrefixFileWriter::Field(std::string_view text) const
{
    std::string field;
    AppendWithoutControls(&field, text);
    return field;
}

bool PrefixFileWriter::Add(std::string_view mac, std::string_view name,
                           std::string_view organization)
{
    if (!IsBlockPrefix(mac))
        return false;
    if (!Takes(mac.size()))
        return true;
    std::string shown = Field(organization.empty() ? name : organization);
    std::string shortShown = Field(name.empty() ? organization : name);
    if (!mac_.empty() && SameIgnoringCase(mac, mac_)) {
        organizations_ += " / " + shown;
        names_ += " / " + shortShown;
        return true;
    }
    Finish();
    mac_ = mac;
    firstName_ = shortShown;
    organizations_ = shown;
    names_ = shortShown;
    return true;
}

void PrefixFileWriter::Finish()
{
    if (mac_.empty())
        return;
    std::string upper = mac_;
    for (char &c : upper)
        c = "0123456789ABCDEF"[HexValue(c)];
    Line(upper, firstName_, organizations_, names_);
    mac_.clear();
}
