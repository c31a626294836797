#pragma once

namespace ferrolume {

struct JobSnapshot;

// How far a job has come, 0 to 100: by bytes when the job knows its total,
// else by files, else 0. Never over 100, whatever the worker reported.
int percent_done(const JobSnapshot& snapshot);

}  // namespace ferrolume
