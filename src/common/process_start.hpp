#pragma once
#include <ctime>

namespace ostrel {

// When this process started, in seconds of the real-time clock (from the kernel's process table;
// a time ten minutes ago when that cannot be read). Files left by an earlier run are older.
std::time_t process_start_time();

}  // namespace ostrel
