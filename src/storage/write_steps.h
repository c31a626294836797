#pragma once

namespace ferrolume {

// Called right before each step of every file the program writes: "create",
// "write", "fsync", "rename", "dirsync", "replace" (between giving an unnamed
// file a temporary name and renaming it over an existing target) and "shred"
// (removing payloads whose removal is already saved). The programs link the
// durable definition (write_steps.cpp), under which every step goes ahead.
// Test programs link in its place one that can fail any named step, so that
// the guarantee "a failed write loses nothing" is shown at each step; the
// linker then never takes this file's object from the library, and nothing of
// the failing one reaches the programs.
void before_write_step(const char* step);

}  // namespace ferrolume
