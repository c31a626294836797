#pragma once

namespace ferrolume {

// Whether a PendingFile may try an unnamed file (O_TMPFILE) before falling
// back to a named temporary. The programs link the definition in
// unnamed_files.cpp: always, the file system decides. Test programs link one
// that can refuse, so that the named fallback, which many file systems need,
// is exercised on any machine; the linker then never takes this file's object
// from the library.
bool may_use_unnamed_files() noexcept;

}  // namespace ferrolume
