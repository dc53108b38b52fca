"""Measures the contenders of bench/run.sh; see there."""
import os
import statistics
import sys
import time

batch, rounds = int(sys.argv[1]), int(sys.argv[2])
root, perl, tini, dumb_init = sys.argv[3:7]
script = os.path.join(root, "Tidewick", "twk.pl")
launcher = os.path.join(root, "Tidewick", "twk")
perl_cmd = [perl, "-I", root, script]

contenders = {
    "perl alone": perl_cmd,
    "twk": [launcher],
    "tini": [tini, "-s", "--"] + perl_cmd,
    "dumb-init": [dumb_init] + perl_cmd,
}

devnull = os.open(os.devnull, os.O_RDWR)


def spawn(argv, env=None):
    return os.posix_spawn(argv[0], argv, env or dict(os.environ),
                          file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])


def run_batch(argv):
    start = time.perf_counter()
    for _ in range(batch):
        pid = spawn(argv)
        _, status = os.waitpid(pid, 0)
        if status != 0:
            sys.exit(f"{argv[0]} failed with status {status}")
    return (time.perf_counter() - start) / batch


def task_status(pid):
    """The fields of /proc/<pid>/status, context switches summed over its threads."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    for key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
        fields[key] = sum(int(task_field(pid, t, key)) for t in os.listdir(f"/proc/{pid}/task"))
    return fields


def task_field(pid, tid, key):
    with open(f"/proc/{pid}/task/{tid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return line.split(":")[1]
    return "0"


for argv in contenders.values():  # warm the caches
    run_batch(argv)

per_launch = {name: [] for name in contenders}
for r in range(rounds):
    names = list(contenders)
    if r % 2:
        names.reverse()  # alternate the order from round to round
    for name in names:
        per_launch[name].append(run_batch(contenders[name]))

median = {name: statistics.median(times) for name, times in per_launch.items()}
print(f"Wall time per launch, median of {rounds} batches of {batch} launches:")
for name, t in median.items():
    print(f"  {name:<10} {t * 1000:6.3f} ms")
for other in ("tini", "dumb-init"):
    print(f"  ratio twk / {other}: {median['twk'] / median[other]:.2f}")
print(f"  twk's own cost over perl alone: {(median['twk'] - median['perl alone']) * 1000:.3f} ms")

print("Supervisor's own peak resident memory (VmHWM) and wake-ups over 5 s while its child sleeps:")
env = dict(os.environ, BENCH_SLEEP="8")
for name in ("twk", "tini", "dumb-init"):
    pid = spawn(contenders[name], env)
    time.sleep(1)
    before = task_status(pid)
    time.sleep(5)
    after = task_status(pid)
    voluntary = after["voluntary_ctxt_switches"] - before["voluntary_ctxt_switches"]
    involuntary = after["nonvoluntary_ctxt_switches"] - before["nonvoluntary_ctxt_switches"]
    print(f"  {name:<10} VmHWM {after['VmHWM']:>9}   context switches: {voluntary} voluntary, {involuntary} involuntary")
    os.kill(pid, 15)
    os.waitpid(pid, 0)
