#pragma once

// A one-node Slurm cluster of a test's own on this machine: munged with a key
// and socket of its own, slurmctld and slurmd in the foreground as root
// (process tracking without cgroups, no task plugin), on TCP ports that were
// free, with their config, state, spool, pid and log files all in one
// folder. Only programs given its environment (SLURM_CONF) reach it; it
// touches no daemon and no file of the machine's own Slurm or MUNGE.

#include <filesystem>
#include <string>
#include <sys/types.h>

struct SlurmCluster {
    std::filesystem::path folder;
    std::string environment; // "SLURM_CONF=<its slurm.conf>"
    std::string node;        // this machine's short host name
    pid_t munged = -1, slurmctld = -1, slurmd = -1;
};

// Empty when munged, slurmctld, slurmd, sbatch and sinfo are installed, else
// the line to fail with.
std::string slurmMissingMessage();

// Starts the daemons in `folder` (made if missing) and waits until the node
// is idle. Returns false with the reason and the ends of the daemons' logs
// in `error` otherwise (whatever started is stopped again).
bool startSlurmCluster(SlurmCluster& cluster, const std::filesystem::path& folder, std::string& error);

// Cancels its jobs and waits for them to end, stops the daemons and waits
// for them, and removes the folder.
void stopSlurmCluster(SlurmCluster& cluster);
