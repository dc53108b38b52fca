"""Stop latency of the service body; see bench/stop.sh."""
import os
import select
import signal
import statistics
import subprocess
import sys
import time

rounds = int(sys.argv[1])
linux_root, windows_root, wine_run, prefix, probe = sys.argv[2:7]


def stop_time(argv, env, ready):
    """Starts argv, waits until its standard output holds `ready`, sends SIGINT
    and returns the seconds until the process has ended."""
    p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    seen = b""
    deadline = time.monotonic() + 30
    while ready not in seen:
        if time.monotonic() > deadline or p.poll() is not None:
            p.kill()
            sys.exit(f"{argv} never said {ready!r}")
        if select.select([p.stdout], [], [], 1)[0]:
            seen += os.read(p.stdout.fileno(), 4096)
    time.sleep(0.3)  # let it settle into its waits
    start = time.perf_counter()
    p.send_signal(signal.SIGINT)
    p.wait(30)
    elapsed = time.perf_counter() - start
    p.stdout.close()
    return elapsed


def median_ms(argv, env, ready):
    return statistics.median(stop_time(argv, env, ready) for _ in range(rounds)) * 1000


linux_env = dict(os.environ, TWK_BENCH_IGNORE_INT="1")
service = median_ms([os.path.join(linux_root, "service", "twkservice4")], linux_env, b"running")
# The platform's own: perl ended by the same interrupt.
perl_alone = median_ms(["perl", "-e", "$|=1; print qq(running\\n); sleep 60"], dict(os.environ), b"running")
print(f"Linux console run, SIGINT to end of program (child ignores interrupts), median of {rounds}:")
print(f"  twkservice4 {service:8.1f} ms   perl ended by SIGINT {perl_alone:8.1f} ms   "
      f"difference {service - perl_alone:+.1f} ms")

wine_env = dict(os.environ, FAKE_PERL_IGNORE_INT="1", FAKE_PERL_SLEEP_MS="60000")
program = os.path.join(windows_root, "svc", "twkservice4.exe")
service = median_ms([wine_run, prefix, program], wine_env, b"fake perl running")
alone = median_ms([wine_run, prefix, probe], dict(os.environ), b"ready")
print(f"Console run under Wine, Ctrl+C (SIGINT) to end of program, median of {rounds}:")
print(f"  twkservice4.exe {service:8.1f} ms   a program ended by Ctrl+C {alone:8.1f} ms   "
      f"difference {service - alone:+.1f} ms")
