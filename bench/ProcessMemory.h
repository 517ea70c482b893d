// The peak resident memory of this process, for the benchmarks and the start-up watcher.
#pragma once

#include <cstdio>

namespace bench {

// The high-water mark of this process's resident memory (VmHWM), in MiB; 0 when unknown.
// getrusage's ru_maxrss would do, but a process started by posix_spawn inherits its parent's
// maximum through the exec.
inline double peakRssMb()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb / 1024.0;
}

} // namespace bench
