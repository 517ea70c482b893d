// Code 128 symbols: the bar pattern of a text, in modules, for printing as a barcode.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace Code128 {

// The symbol values of text: start code, data, check value and stop code. Digits-only text of
// even length (at least four digits) uses code set C, everything else code set B. Text outside
// printable ASCII (32 to 126) cannot be encoded and gives no value.
std::optional<std::vector<int>> encode(const QString &text);

// The modules of the symbols, true for a bar, quiet zones not included.
std::vector<bool> modules(const std::vector<int> &symbols);

} // namespace Code128
