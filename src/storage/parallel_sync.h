#pragma once

#include <vector>

#include "storage/posix_file.h"

namespace ferrolume {

// How many fsyncs wait at once when many files are made durable together.
inline constexpr unsigned PARALLEL_SYNCS = 16;

// Syncs every file (PosixFile::sync), several at a time from a few threads.
// Each fsync waits for its file's writes and for a journal commit; waiting
// together, the files keep the disk's queue full and share the journal's
// commits instead of paying one round trip each, in turn, and no other
// program's data is flushed with them (as syncfs would). Raises the first
// failure once every file has been tried.
void sync_files_together(const std::vector<PosixFile*>& files);

}  // namespace ferrolume
