// Code 128 symbols.
#include "Code128.h"

namespace {

// Bar and space widths of symbol values 0 to 106 (106 is the stop code with its final bar).
const char *const Widths[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

// These values sit above the 103 possible check values, 0 to 102, so a check symbol cannot be
// mistaken for a start or stop code.
constexpr int StartB = 104;
constexpr int StartC = 105;
constexpr int Stop = 106;

} // namespace

namespace Code128 {

std::optional<std::vector<int>> encode(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Set C packs two digits into a symbol, hence the even length.
    bool digits = text.size() >= 4 && text.size() % 2 == 0;
    for (QChar c : text) {
        if (c.unicode() < 32 || c.unicode() > 126)
            return std::nullopt;
        // The range test above has already refused characters outside ASCII, so isDigit can accept
        // nothing but '0' to '9' and the subtraction below stays in range.
        digits = digits && c.isDigit();
    }
    std::vector<int> s;
    if (digits) {
        s.push_back(StartC);
        // "1234" becomes the two symbols 12 and 34.
        for (qsizetype i = 0; i < text.size(); i += 2)
            s.push_back((text[i].unicode() - '0') * 10 + (text[i + 1].unicode() - '0'));
    } else {
        s.push_back(StartB);
        for (QChar c : text)
            s.push_back(c.unicode() - 32);
    }
    // Reduced at each step: the weighted sum of a long text would pass the range of int.
    int check = s[0] % 103;
    // The start code and the first data symbol both weigh 1, the next weighs 2. For "1234" the sum
    // is 105 + 12 + 2 * 34 = 185, which leaves 82.
    for (size_t i = 1; i < s.size(); ++i)
        check = (check + int(i % 103) * s[i]) % 103;
    s.push_back(check);
    s.push_back(Stop);
    return s;
}

// Widths are expanded alternately as bar and space. A symbol of six widths ends with a space, so
// the next can begin with a bar; the stop code has a seventh width and closes with a bar.
std::vector<bool> modules(const std::vector<int> &symbols)
{
    std::vector<bool> out;
    for (int v : symbols) {
        // Values outside the table are skipped, which keeps the index into Widths valid.
        if (v < 0 || v > Stop)
            continue;
        bool bar = true;
        for (const char *w = Widths[v]; *w; ++w) {
            out.insert(out.end(), size_t(*w - '0'), bar);
            bar = !bar;
        }
    }
    return out;
}

} // namespace Code128
