#pragma once

namespace ferrolume {

// With `disabled`, PendingFile behaves as on a file system without unnamed
// files, so that the named fallback is exercised on any machine. Works in
// programs that link named_temporaries_only.cpp (every test program that
// links the core does).
void set_unnamed_files_disabled(bool disabled);

}  // namespace ferrolume
