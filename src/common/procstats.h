#pragma once

namespace tessellon {

// The process's peak resident memory in KiB (VmHWM of /proc/self/status); 0 when unknown.
// Used by the command line and the benchmarks to report memory next to time.
long peakResidentKb();
// The process's resident memory now in KiB (VmRSS); 0 when unknown.
long residentKb();

} // namespace tessellon
