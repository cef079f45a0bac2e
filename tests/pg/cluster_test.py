#!/usr/bin/env python3
"""tools/pg/cluster.sh: the throwaway cluster answers on its socket only, never outlives its
owner (killed included) nor an explicit stop, and without PostgreSQL's programs `start`
still ends well and leaves the reason to skip. Exit 77 (skipped) when PostgreSQL is not
installed. Usage: cluster_test.py SOURCE_ROOT"""

import os
import signal
import subprocess
import sys
import tempfile
import time

SCRIPT = os.path.join(sys.argv[1], "tools", "pg", "cluster.sh")
DEADLINE = 60  # seconds for any wait


def run(*args, env=None):
    p = subprocess.run([SCRIPT, *args], capture_output=True, text=True, timeout=DEADLINE + 30, env=env,
                       stdin=subprocess.DEVNULL)
    if p.returncode != 0:
        sys.exit(f"cluster.sh {' '.join(args)}: uscita {p.returncode}\n{p.stdout}{p.stderr}")
    return p


def read(state, name):
    try:
        with open(os.path.join(state, name), encoding="utf-8") as f:
            return f.read().strip()
    except FileNotFoundError:
        return None


def alive(pid):
    """Whether the process runs: an ended one left unreaped (a zombie, where no init reaps
    orphans, as in some containers) has ended."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False


def server_pid(cluster):
    with open(os.path.join(cluster, "data", "postmaster.pid"), encoding="utf-8") as f:
        return int(f.readline())


def wait_gone(cluster, pid, what):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        if not os.path.exists(cluster) and not alive(pid):
            return
        time.sleep(0.1)
    sys.exit(f"{what}: il server {pid} o la cartella {cluster} sono ancora lì dopo {DEADLINE} s")


def wait_ended(pid, what):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        if not alive(pid):
            return
        time.sleep(0.1)
    sys.exit(f"{what}: il processo {pid} è ancora lì dopo {DEADLINE} s")


def query(state, sql):
    psql = os.path.join(read(state, "bindir"), "psql")
    p = subprocess.run([psql, "-XAtq", read(state, "url"), "-c", sql], capture_output=True, text=True,
                       timeout=DEADLINE, stdin=subprocess.DEVNULL)
    if p.returncode != 0:
        sys.exit(f"psql: {p.stderr}")
    return p.stdout.strip()


OWNERS = []


def start_with_owner(state):
    # Not on CTest's output: it waits for every holder of that pipe to end.
    owner = subprocess.Popen(["sleep", "600"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    OWNERS.append(owner)
    run("start", state, str(owner.pid))
    if read(state, "url") is None:
        print(f"SALTATO: {read(state, 'skip')}")
        sys.exit(77)
    cluster = read(state, "cluster")
    return owner, cluster, server_pid(cluster)


def check(work):
    state = os.path.join(work, "stato")

    # Killed owner: the watchdog stops the server and removes its folder.
    owner, cluster, pid = start_with_owner(state)
    if query(state, "SHOW listen_addresses") != "" or query(state, "SELECT current_database()") != "velaro":
        sys.exit("il server di prova ascolta anche in rete o non ha il database velaro")
    if os.stat(cluster).st_mode & 0o077:
        sys.exit(f"la cartella del server {cluster} è leggibile da altri")
    owner.send_signal(signal.SIGKILL)
    owner.wait()
    wait_gone(cluster, pid, "proprietario ucciso")

    # Explicit stop: server, folder and watchdog go; stop again is harmless.
    owner, cluster, pid = start_with_owner(state)
    watchdog = int(read(state, "watchdog"))
    run("stop", state)
    wait_gone(cluster, pid, "arresto")
    wait_ended(watchdog, "sorvegliante dopo l'arresto")
    if read(state, "url") is not None:
        sys.exit("l'indirizzo del server è rimasto dopo l'arresto")
    run("stop", state)

    # A second start over what a run left: the earlier server is stopped first.
    _, cluster, pid = start_with_owner(state)
    _, cluster2, pid2 = start_with_owner(state)
    wait_gone(cluster, pid, "nuovo avvio")
    run("stop", state)
    wait_gone(cluster2, pid2, "arresto")

    # No server programs: start ends well and says why.
    env = dict(os.environ, VELARO_PG_BINDIR=os.path.join(work, "nessuno"), VELARO_PG_REQUIRED="0")
    run("start", state, env=env)
    reason = read(state, "skip")
    if read(state, "url") is not None or not reason or "PostgreSQL non installato" not in reason:
        sys.exit(f"senza PostgreSQL: motivo {reason!r}")
    run("stop", state)


with tempfile.TemporaryDirectory() as work:
    try:
        check(work)
    finally:
        # Whatever failed, no cluster and no owner is left behind.
        subprocess.run([SCRIPT, "stop", os.path.join(work, "stato")], stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=DEADLINE + 30)
        for o in OWNERS:
            o.kill()
            o.wait()
print("cluster.sh: avvio, arresto, proprietario ucciso e assenza del server come atteso")
