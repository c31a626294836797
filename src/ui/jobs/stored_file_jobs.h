#pragma once

#include <filesystem>

#include "storage/models.h"
#include "storage/vault_manager.h"
#include "ui/jobs/job_control.h"

namespace ferrolume {

class PreviewContent;

// The work on one stored file that jobs run on a worker thread.

// Checks and decrypts `entry` into memory only, decodes it into `content`
// and wipes the decrypted bytes. Nothing is handed on (and `content` stays
// empty) unless the tag and the SHA-256 verified.
void read_preview_job(const VaultManager& vault, const FileEntry& entry, JobControl& control,
                      PreviewContent& content);

// Stores `source` as the new content of `entry`, keeping its name; the old
// payload is shredded once the change is saved.
ReplaceResult replace_content_job(VaultManager& vault, const FileEntry& entry,
                                  const std::filesystem::path& source, JobControl& control);

}  // namespace ferrolume
