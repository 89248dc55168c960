// The backup thread: a compressed backup is compressed and written there
// after the save that asked for it has returned. Jobs run one after another
// in the order they were posted, so backups, their records and retention
// follow the saves' order as if each save had made its backup itself.
//
// A backup store waits for the posted jobs before it reads its index (see
// BackupManager), so whoever lists, restores or re-seals backups sees every
// backup asked for before. A job writes its file completely, then its
// record: a program killed in between leaves no listed backup that is
// incomplete (a complete file without its record is recorded at the next
// start, a partial one is a temporary file the start removes). The program
// waits for the jobs before it exits.
#pragma once

#include <functional>

namespace qf::core {

// Runs `job` on the backup thread once every job posted before it has run.
// While a job already waits behind the running one, waits for its turn
// first. A job handles its own failures (it must not throw).
void post_backup_job(std::function<void()> job);

// Returns once every job posted so far has run; at once on the backup thread
// itself.
void wait_for_pending_backups();

}  // namespace qf::core
