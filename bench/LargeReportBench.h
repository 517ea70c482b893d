// The large report's child run: the benchmark starts its own program again with this argument
// to measure the peak memory of one preparation, and of a second one, in a fresh process.
#pragma once

namespace bench {

inline constexpr const char *kReportChildArgument = "--report-child";

// Prepares the large report twice and prints the peak resident memory (MB) after opening its
// rows, after the first and after the second preparation; returns the exit code.
int runReportChild();

} // namespace bench
