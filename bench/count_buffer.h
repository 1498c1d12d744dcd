// A storage buffer of 32-bit counters that a measuring shader adds to (binding point 0 of
// GL_SHADER_STORAGE_BUFFER). Needs a context of GL 4.3 or more; the benchmark only.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// 0 when the context has no storage buffers.
unsigned createCountBuffer(int count);
void deleteCountBuffer(unsigned buffer);
// Zeroes the counters and binds the buffer to storage binding 0.
void zeroCounts(unsigned buffer, int count);
// The counters, once every draw before has written them.
std::vector<uint32_t> readCounts(unsigned buffer, int count);

// Fragment shader invocations of the draws between begin and end, discarded fragments
// included: a query of the pipeline's statistics (GL 4.6 or ARB_pipeline_statistics_query).
// begin gives 0 and end -1 when the context has none.
unsigned beginFragmentCount();
int64_t endFragmentCount(unsigned query);

}  // namespace bench
