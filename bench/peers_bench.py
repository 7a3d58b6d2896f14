#!/usr/bin/env python3
"""vendrix-ftpd against three peer FTP servers on loopback: one table of
medians with the Vendrix / best-peer ratio of every figure.

Run as root: `bench/peers_bench.py [--reps N] [--quick] [--only GROUPS]`.

The peers are vsftpd, pure-ftpd and ProFTPD from Debian 12. They conflict as
installed packages, so their .deb files (PEER_PACKAGES, with the libraries a
minimal machine lacks) are fetched with `apt-get download` into a work folder
and unpacked there with `dpkg -x`; nothing is installed and the system's
configuration is not touched. Each peer runs from the unpacked tree with
LD_LIBRARY_PATH pointing at the unpacked libraries and a config of its own in
the work folder.

The account: vsftpd only logs in system users (through PAM; with no PAM file
of its own it gets the "other" service, pam_unix) and the others' sessions
must run under some uid anyway, so the bench creates one system user,
BENCH_USER, with a random password and the work folder's files/ as its home,
and deletes it at the end. Its password hash is md5-crypt, so that logins
compare session set-up rather than deliberately slow hashing (Vendrix's
account file holds an MD5 digest). ProFTPD reads it from the shadow file;
pure-ftpd gets it as a virtual user in a PureDB file with the same hash, uid
and home (its "unix" login would also want a shell listed in /etc/shells,
which a service account should not have). The peers therefore run as root,
on high loopback ports, switching to that user in each session as they
would in production, and the bench must run as root too. vendrix-ftpd gets a
base folder whose users.ini has the same name and password on the same
folder.

Equivalent settings everywhere: 127.0.0.1 only, one account with full rights
confined to its home, the same passive port range (see Setup), no client or
session limits (for vendrix-ftpd also none on connections waiting to log in),
no reverse DNS or ident look-ups, no login delays, no transfer logs, idle
time-outs far beyond a run. Clients use PASV (curl with --disable-epsv).

Transfer rates count from the moment the transfer starts (curl's
time_pretransfer: logged in, data connection open, command sent) to its
end, for every server alike; logins have a row of their own. The 1 GiB
download is read by the bench itself, raw off the data connection 1 MiB per
call: curl writes what it receives in 8 KiB pieces and saturates its own
core before the faster servers do, so its rate (the row "with curl")
measures curl. The 50 parallel downloads also show the processor time of
server and clients together: on loopback the sender's data is often sent
by the receiver's acknowledgements, on the receiver's processor, so the
server's own share alone says little about the work a transfer costs. curl 7.88
has a race that only a server answering within microseconds meets: when
the PASV reply arrives inside the call that sent PASV, curl connects the
data connection only at its next 200 ms timer. Counting that wait would
measure curl's timer, not the data path.

The "tls" group measures explicit FTPS (AUTH TLS, PROT P; curl with
--ssl-reqd) on vendrix-ftpd (its own self-signed certificate in conf/) and on
vsftpd (one made with openssl in the work folder); the other peers are left
out of it. Below the table each of them gets its TLS rate over its plain one.

Each repetition runs every figure group against all servers, the order of
the servers rotated from one repetition to the next. Memory groups restart
the servers first so that earlier load does not count; before every figure
the page cache is written out and the server left to finish earlier work
(see settle). Every wait is
bounded; every process started is stopped, the system user deleted and the
work folder removed at the end, also on Ctrl-C or SIGTERM.

Not part of the test run: figures are printed, nothing is asserted.
"""
import argparse
import ftplib
import multiprocessing
import os
import pwd
import random
import resource
import secrets
import selectors
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from ftpd_bench import free_port, md5_hex

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

# Fetched at bench time, never installed: the three servers and the shared
# libraries among their dependencies that a minimal Debian 12 lacks.
# proftpd-basic is only a meta package over proftpd-core (the daemon with
# the modules the bench uses built in) and optional module packages.
PEER_PACKAGES = ["vsftpd", "libwrap0", "pure-ftpd", "proftpd-core", "libmemcached11", "libmemcachedutil2",
                 "libhashkit2"]
PEER_PROGRAMS = ["usr/sbin/vsftpd", "usr/sbin/pure-ftpd", "usr/sbin/proftpd"]

BENCH_USER = "vendrixbench"
BENCH_GECOS = "Vendrix benchmark account"
OPEN_FILES = 65536  # per server and for the bench itself: 10,000 sessions and their data sockets
MIB = 1 << 20
GIB = 1 << 30

COUNTS = {"parallel_clients", "list_files", "logins", "idle_small", "idle_large", "cmd_clients", "cmd_per_client"}
SIZES = {
    # name: (full, --quick)
    "download": (GIB, 32 * MIB),
    "upload": (100 * MIB, 8 * MIB),
    "parallel_clients": (50, 50),
    "parallel_size": (100 * MIB, 2 * MIB),
    "list_files": (10_000, 1_000),
    "logins": (50, 10),
    "idle_small": (1_000, 100),
    "idle_large": (10_000, 500),
    "cmd_clients": (50, 10),
    "cmd_per_client": (400, 50),
}

# Opening sessions stops early rather than starve the machine (2 cores,
# 24 GiB, shared): under this much available memory, or this close to the
# kernel's limit on tasks.
MEMORY_FLOOR = 3 * GIB
TASK_HEADROOM = 2_000

PASV_LOW = 10_000  # the passive range starts here (see Setup)


# ---------------------------------------------------------------- processes


def read_stat(pid):
    """(ppid, utime+stime, cutime+cstime) in clock ticks, or None once gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return int(fields[1]), int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14])


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            st = read_stat(entry)
            if st:
                children.setdefault(st[0], []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def cpu_seconds(pid):
    """CPU time of the server: its own, its reaped sessions' and the live ones'."""
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    st = read_stat(pid)
    if st:
        total += st[1] + st[2]
    for child in descendants(pid):
        st = read_stat(child)
        if st:
            total += st[1]
    return total / ticks


def settle(server, seconds=15):
    """Before a figure: the page cache's writes from earlier figures on
    disk, and the server done with earlier work (a daemon closing 10,000
    sessions, a forking server reaping them), so that neither lands on the
    figure of whichever server comes next."""
    os.sync()
    server.wait_idle()
    deadline = time.monotonic() + seconds
    last = cpu_seconds(server.pid)
    while time.monotonic() < deadline:
        time.sleep(0.2)
        now = cpu_seconds(server.pid)
        if now == last:
            return
        last = now


def memory_kib(pid, key):
    """Sum of `key` ("Pss" or "Rss") over the server's processes, in KiB."""
    total = 0
    for p in [pid, *descendants(pid)]:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith(key + ":"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def machine_guard(opened):
    """Why opening more sessions would starve the machine, or None."""
    with open("/proc/meminfo") as f:
        info = {line.split(":")[0]: int(line.split()[1]) * 1024 for line in f}
    if info["MemAvailable"] < MEMORY_FLOOR:
        return f"stopped at {opened} (memory low)"
    with open("/proc/loadavg") as f:
        tasks = int(f.read().split()[3].split("/")[1])
    with open("/proc/sys/kernel/pid_max") as f:
        pid_max = int(f.read())
    if tasks > pid_max - TASK_HEADROOM:
        return f"stopped at {opened} (task limit)"
    return None


def raise_open_files():
    """Up to OPEN_FILES, as far as the hard limit allows (a container may
    refuse to raise it even to root)."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    try:
        resource.setrlimit(resource.RLIMIT_NOFILE, (OPEN_FILES, max(hard, OPEN_FILES)))
    except (ValueError, OSError):
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


# ------------------------------------------------------------------ servers


class Server:
    """One server process started in a process group of its own; its output
    goes to a file in the work folder."""

    def __init__(self, name, cmd, port, work, env=None, forking=True):
        self.name, self.port, self.forking = name, port, forking
        self.log_path = os.path.join(work, f"{name}.out")
        self.log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(cmd, stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     env=env, start_new_session=True, preexec_fn=raise_open_files)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.proc.poll() is None:
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
                    if s.recv(1000).startswith(b"220"):
                        s.sendall(b"QUIT\r\n")  # a forking server's session then ends at once
                        s.recv(1000)
                        self.wait_idle()
                        return
            except OSError:
                time.sleep(0.1)
        self.stop()
        raise RuntimeError(f"{name} did not start:\n{self.output()}")

    @property
    def pid(self):
        return self.proc.pid

    def output(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()[-3000:]

    def wait_idle(self, seconds=60):
        """Waits until a forking server has no session processes left, so
        their CPU time has been reaped into the server's."""
        deadline = time.monotonic() + seconds
        while self.forking and descendants(self.pid) and time.monotonic() < deadline:
            time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            left = descendants(self.pid)
            try:
                os.killpg(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(self.pid, signal.SIGKILL)
                self.proc.wait()
            # Sessions that left the group are still ours to end, by id.
            for p in left:
                try:
                    os.kill(p, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.log.close()


class Setup:
    """The work folder: unpacked peers, the shared files, configs, logs."""

    def __init__(self, args, sizes):
        self.args, self.sizes = args, sizes
        self.work = tempfile.mkdtemp(prefix="vendrix-peers-")
        os.chmod(self.work, 0o755)  # the account's sessions traverse it to their home
        self.files = os.path.join(self.work, "files")
        self.root = os.path.join(self.work, "peers")
        self.password = secrets.token_hex(12)
        self.user_created = False
        self.servers = {}
        self.ports = {}
        # One passive range for all, below the ephemeral range the clients'
        # ports come from: only one server transfers at a time, and
        # pure-ftpd admits at most half as many sessions as its range has
        # ports, so it must cover the largest idle figure twice over.
        self.pasv = (PASV_LOW, PASV_LOW + 2 * max(sizes["idle_large"], 10_000) + 999)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(self.work, "run"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)

    # The peers' packages, unpacked.
    def fetch(self):
        debs = os.path.join(self.work, "debs")
        os.makedirs(debs)
        done = subprocess.run(["apt-get", "download", *PEER_PACKAGES], cwd=debs, capture_output=True, text=True,
                              timeout=300)
        if done.returncode != 0:
            raise RuntimeError("apt-get download failed (apt-get update first?):\n" + done.stderr)
        for deb in sorted(os.listdir(debs)):
            subprocess.run(["dpkg", "-x", os.path.join(debs, deb), self.root], check=True, timeout=120)
        shutil.rmtree(debs)
        libs = [os.path.join(self.root, d) for d in ("usr/lib/x86_64-linux-gnu", "lib/x86_64-linux-gnu")]
        self.peer_env = dict(self.env, LD_LIBRARY_PATH=":".join(libs))
        for program in PEER_PROGRAMS:
            linked = subprocess.run(["ldd", os.path.join(self.root, program)], env=self.peer_env,
                                    capture_output=True, text=True, timeout=30).stdout
            missing = [line.split()[0] for line in linked.splitlines() if "not found" in line]
            if missing:
                raise RuntimeError(f"{program} needs {', '.join(missing)}: add its package to PEER_PACKAGES")

    def create_account(self):
        os.makedirs(self.files)
        try:
            entry = pwd.getpwnam(BENCH_USER)
            if entry.pw_gecos != BENCH_GECOS:
                raise RuntimeError(f"a user {BENCH_USER} exists that the bench did not create")
            subprocess.run(["usermod", "-d", self.files, BENCH_USER], check=True, timeout=30)
        except KeyError:
            subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir", self.files,
                            "--shell", "/usr/sbin/nologin", "--comment", BENCH_GECOS, BENCH_USER], check=True,
                           timeout=30)
        self.user_created = True
        subprocess.run(["chpasswd", "--crypt-method", "MD5"], input=f"{BENCH_USER}:{self.password}\n", text=True,
                       check=True, timeout=30)

    def delete_account(self):
        if self.user_created:
            subprocess.run(["userdel", BENCH_USER], capture_output=True, timeout=30)

    def make_files(self):
        with open(os.path.join(self.files, "download.bin"), "wb") as f:
            f.truncate(self.sizes["download"])  # sparse: the same cheap reads for every server
        with open(os.path.join(self.files, "parallel.bin"), "wb") as f:
            f.truncate(self.sizes["parallel_size"])
        # The first read of a fresh sparse file fills the page cache, which
        # costs seconds of kernel time: read both once here, so that no
        # server pays for it by being first in the order.
        for name in ("download.bin", "parallel.bin"):
            with open(os.path.join(self.files, name), "rb") as f:
                while f.read(4 * MIB):
                    pass
        self.upload_source = os.path.join(self.work, "upload.bin")
        with open(self.upload_source, "wb") as f:
            left = self.sizes["upload"]
            while left:
                f.write(random.randbytes(min(left, 4 * MIB)))
                left -= min(left, 4 * MIB)
        listing = os.path.join(self.files, "list")
        os.makedirs(listing)
        for i in range(self.sizes["list_files"]):
            open(os.path.join(listing, f"file-{i:05d}.dat"), "w").close()
        entry = pwd.getpwnam(BENCH_USER)
        for here, dirs, names in os.walk(self.files):
            for n in [here] + [os.path.join(here, d) for d in dirs] + [os.path.join(here, n) for n in names]:
                os.chown(n, entry.pw_uid, entry.pw_gid)

    # One config per server, each started on a fresh high port.
    def vendrix_base(self, name, show_command):
        base = os.path.join(self.work, name)
        for sub in ("conf", "log"):
            os.makedirs(os.path.join(base, sub), exist_ok=True)
        shutil.copytree(os.path.join(REPO, "lng"), os.path.join(base, "lng"), dirs_exist_ok=True)
        low, high = self.pasv
        with open(os.path.join(base, "conf", "config.ini"), "w") as f:
            # No limits before login either: the parallel and idle figures
            # open thousands of connections from 127.0.0.1 at once.
            f.write(f"[Setup]\nPort=21\nMaxUser=0\nMaxWaitPerIP=0\nMaxWait=0\nLowPASV={low}\nHighPASV={high}\n"
                    f"Log=0\nShowCommand={int(show_command)}\nDisableExitMessage=1\n")
        home = self.files + "/"
        with open(os.path.join(base, "conf", "users.ini"), "w") as f:
            f.write(f"[{BENCH_USER}]\nPassword={md5_hex(self.password)}\nHomePath={home}\n"
                    f"Dir0={home}|DU_EMRY_S__|\n")
        return base

    def start_vendrix(self, program=None, base=None, name="vendrix", env=None):
        port = free_port()
        base = base or self.vendrix_base("vendrix-base", False)
        cmd = [program or self.args.vendrix, "--base", base, "--listen", "127.0.0.1", "--port", str(port)]
        return Server(name, cmd, port, self.work, env=env or self.env, forking=False)

    def start_vsftpd(self):
        port = free_port()
        empty = os.path.join(self.work, "vsftpd-empty")
        os.makedirs(empty, mode=0o755, exist_ok=True)
        low, high = self.pasv
        conf = os.path.join(self.work, "vsftpd.conf")
        settings = {
            "listen": "YES", "listen_ipv6": "NO", "listen_address": "127.0.0.1", "listen_port": port,
            "background": "NO", "anonymous_enable": "NO", "local_enable": "YES", "write_enable": "YES",
            "local_umask": "022", "chroot_local_user": "YES", "allow_writeable_chroot": "YES",
            "secure_chroot_dir": empty, "pam_service_name": "vendrix-bench", "pasv_enable": "YES",
            "pasv_min_port": low, "pasv_max_port": high, "connect_from_port_20": "NO",
            "xferlog_enable": "NO", "vsftpd_log_file": os.path.join(self.work, "vsftpd.log"),
            "session_support": "NO", "tcp_wrappers": "NO", "seccomp_sandbox": "NO", "max_clients": 0,
            "max_per_ip": 0, "delay_failed_login": 0, "delay_successful_login": 0,
            "idle_session_timeout": 3600, "data_connection_timeout": 3600, "use_sendfile": "YES",
            "dirmessage_enable": "NO", "userlist_enable": "NO",
            # Explicit FTPS for the TLS figures, plain FTP still allowed; the
            # data connection resumes the control connection's session, as
            # Vendrix requires by default too.
            "ssl_enable": "YES", "rsa_cert_file": self.tls_cert(), "rsa_private_key_file": self.tls_key,
            "force_local_logins_ssl": "NO", "force_local_data_ssl": "NO", "require_ssl_reuse": "YES",
            "ssl_tlsv1": "NO", "ssl_sslv2": "NO", "ssl_sslv3": "NO", "ssl_ciphers": "HIGH",
        }
        with open(conf, "w") as f:
            f.write("".join(f"{k}={v}\n" for k, v in settings.items()))
        cmd = [os.path.join(self.root, "usr/sbin/vsftpd"), conf]
        return Server("vsftpd", cmd, port, self.work, env=self.peer_env)

    def tls_cert(self):
        """A self-signed EC P-256 certificate for the peer's FTPS, made once
        in the work folder (Vendrix makes its own in conf/)."""
        self.tls_key = os.path.join(self.work, "peer-tls.key")
        cert = os.path.join(self.work, "peer-tls.pem")
        if not os.path.exists(cert):
            subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                            "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout", self.tls_key, "-out",
                            cert], check=True, capture_output=True, timeout=60)
        return cert

    def pure_ftpd_users(self):
        """A PureDB file with the account: the system user's uid, home and
        password hash (pure-ftpd's own "unix" login also wants a shell from
        /etc/shells, which the account does not get)."""
        with open("/etc/shadow") as f:
            digest = next(line.split(":")[1] for line in f if line.startswith(BENCH_USER + ":"))
        entry = pwd.getpwnam(BENCH_USER)
        text = os.path.join(self.work, "pureftpd.passwd")
        db = os.path.join(self.work, "pureftpd.pdb")
        with open(text, "w") as f:
            f.write(f"{BENCH_USER}:{digest}:{entry.pw_uid}:{entry.pw_gid}::{self.files}/./" + ":" * 12 + "\n")
        subprocess.run([os.path.join(self.root, "usr/bin/pure-pw"), "mkdb", db, "-f", text], check=True,
                       env=self.peer_env, capture_output=True, timeout=30)
        return db

    def start_pureftpd(self):
        port = free_port()
        low, high = self.pasv
        cmd = [os.path.join(self.root, "usr/sbin/pure-ftpd"), "--bind", f"127.0.0.1,{port}", "--ipv4only",
               "--login", "puredb:" + self.pure_ftpd_users(), "--noanonymous", "--chrooteveryone", "--dontresolve",
               "--passiveportrange", f"{low}:{high}", "--maxclientsnumber", "20000",
               "--maxclientsperip", "20000", "--limitrecursion", "100000:8", "--maxidletime", "60",
               "--umask", "133:022", "--minuid", "100",
               # TLS figures: --tls and --certfile here.
               ]
        return Server("pure-ftpd", cmd, port, self.work, env=self.peer_env)

    def start_proftpd(self):
        port = free_port()
        low, high = self.pasv
        conf = os.path.join(self.work, "proftpd.conf")
        lines = [
            'ServerName "bench"', "ServerType standalone", f"Port {port}",
            "DefaultAddress 127.0.0.1", "SocketBindTight on", "UseIPv6 off", f"User {BENCH_USER}",
            f"Group {BENCH_USER}", "Umask 022", "AllowOverwrite on", "MaxInstances 30000",
            f"PassivePorts {low} {high}", f"ScoreboardFile {self.work}/proftpd.scoreboard",
            f"PidFile {self.work}/proftpd.pid", f"SystemLog {self.work}/proftpd.log", "TransferLog NONE",
            "WtmpLog off", "UseReverseDNS off", "UseLastlog off", "AuthPAM off", "AuthOrder mod_auth_unix.c",
            "RequireValidShell off", "DefaultRoot ~", "DelayEngine off", "TimeoutIdle 3600",
            "TimeoutNoTransfer 3600", "TimeoutLogin 600",
            # TLS figures: <IfModule mod_tls.c> with TLSEngine on here.
        ]
        with open(conf, "w") as f:
            f.write("\n".join(lines) + "\n")
        cmd = [os.path.join(self.root, "usr/sbin/proftpd"), "--nodaemon", "--config", conf]
        return Server("proftpd", cmd, port, self.work, env=self.peer_env)

    def start(self, name):
        return {"vendrix": self.start_vendrix, "vsftpd": self.start_vsftpd, "pure-ftpd": self.start_pureftpd,
                "proftpd": self.start_proftpd}[name]()

    def server(self, name, fresh=False):
        """The running server `name`, restarted first when `fresh`."""
        if fresh and name in self.servers:
            self.servers.pop(name).stop()
        if name not in self.servers:
            self.servers[name] = self.start(name)
        return self.servers[name]

    def stop_all(self):
        for s in self.servers.values():
            s.stop()
        self.servers.clear()

    def remove(self):
        shutil.rmtree(self.work, ignore_errors=True)


# ------------------------------------------------------------------ clients


def url(setup, server, name):
    return f"ftp://{BENCH_USER}:{setup.password}@127.0.0.1:{server.port}/{name}"


# Client processes still running, ended at the end of an interrupted run.
CLIENTS = set()


def curl(args, timeout, tls=False):
    """curl on the bench's figures; `tls`: explicit FTPS (AUTH TLS, PROT P),
    the servers' self-signed certificates accepted."""
    proc = subprocess.Popen(["curl", "-s", "-S", "--disable-epsv", *(["--ssl-reqd", "-k"] if tls else []), "--max-time", str(timeout), "-w",
                             "%{size_download} %{size_upload} %{time_pretransfer} %{time_total}", *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    CLIENTS.add(proc)
    return proc


def finish(proc, timeout):
    try:
        out, err = proc.communicate(timeout=timeout + 10)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
    CLIENTS.discard(proc)
    down, up, ready, total = (out.split() + ["0", "0", "0", "0"])[:4]
    return int(float(down)), int(float(up)), err.strip(), float(total) - float(ready)


def parse_reply(buf):
    """(code, last line, rest) once `buf` holds a whole reply, else None."""
    lines = buf.split(b"\n")
    if len(lines) < 2:
        return None
    code = lines[0][:3]
    for i, line in enumerate(lines[:-1]):
        if line[:3] == code and line[3:4] == b" " or (i == 0 and line[3:4] != b"-"):
            return code.decode(errors="replace"), line.decode(errors="replace").strip(), b"\n".join(lines[i + 1:])
    return None


class Sessions:
    """Logged-in control connections opened side by side, a few dozen
    logins at a time, over non-blocking sockets on one selector."""

    STEPS = (("220", "USER {user}"), ("331", "PASS {password}"), ("230", None))

    def __init__(self, port, password):
        self.port, self.password = port, password
        self.sel = selectors.DefaultSelector()
        self.open = []
        self.problem = None

    def login(self, count, seconds, window=64):
        pending = {}
        try:
            return self._login(count, seconds, window, pending)
        finally:
            for s in pending:
                self.sel.unregister(s)
                s.close()

    def _login(self, count, seconds, window, pending):
        start = time.monotonic()
        started = 0
        while len(self.open) < count and not self.problem:
            while started < count and len(pending) < window:
                if started % 100 == 0:
                    self.problem = machine_guard(len(self.open))
                    if self.problem:
                        break
                s = socket.socket()
                s.setblocking(False)
                s.connect_ex(("127.0.0.1", self.port))
                self.sel.register(s, selectors.EVENT_READ)
                pending[s] = [0, b""]
                started += 1
            if time.monotonic() - start > seconds:
                self.problem = f"stalled at {len(self.open)}"
            for key, _ in self.sel.select(timeout=1):
                s = key.fileobj
                state = pending[s]
                try:
                    data = s.recv(4096)
                except BlockingIOError:
                    continue
                except OSError as e:
                    self.problem = f"refused at {len(self.open)} ({e.strerror})"
                    break
                if not data:
                    self.problem = f"refused at {len(self.open)} (closed)"
                    break
                state[1] += data
                reply = parse_reply(state[1])
                if not reply:
                    continue
                code, text, state[1] = reply
                want, then = self.STEPS[state[0]]
                if code != want:
                    self.problem = f"refused at {len(self.open)} ({text[:24]})"
                    break
                state[0] += 1
                if then:
                    s.send((then.format(user=BENCH_USER, password=self.password) + "\r\n").encode())
                else:
                    del pending[s]
                    self.open.append(s)
        return time.monotonic() - start

    def commands(self, per_session, seconds=300):
        """Every session sends `per_session` PWDs, one after the other's
        reply. Returns commands per second."""
        left = {s: per_session for s in self.open}
        buf = {s: b"" for s in self.open}
        total = per_session * len(left)
        start = time.monotonic()
        for s in left:
            s.send(b"PWD\r\n")
        while left and time.monotonic() - start < seconds:
            for key, _ in self.sel.select(timeout=0.005):
                s = key.fileobj
                try:
                    data = s.recv(4096)
                except BlockingIOError:
                    continue
                if not data:
                    return "closed under load"
                buf[s] += data
                reply = parse_reply(buf[s])
                if not reply:
                    continue
                buf[s] = reply[2]
                if s in left:
                    left[s] -= 1
                    if left[s]:
                        s.send(b"PWD\r\n")
                    else:
                        del left[s]
        if left:
            return f"stalled with {sum(left.values())} left"
        return total / (time.monotonic() - start)

    def close(self):
        for s in self.open:
            self.sel.unregister(s)
            s.close()
        self.open.clear()
        self.sel.close()


# ------------------------------------------------------------------ figures


def raw_retr(setup, server, name):
    """(bytes, seconds) of one RETR read raw off the data connection, 1 MiB
    per call, timed from the moment the command goes."""
    ftp = ftp_login(server, setup.password, timeout=600)
    try:
        ftp.voidcmd("TYPE I")
        host, port = ftp.makepasv()
        with socket.create_connection((host, port), timeout=600) as data:
            buf, got = memoryview(bytearray(MIB)), 0
            start = time.monotonic()
            ftp.putcmd(f"RETR {name}")
            while n := data.recv_into(buf):
                got += n
            seconds = time.monotonic() - start
        if not ftp.getresp().startswith("1"):
            raise RuntimeError("RETR refused")
        ftp.voidresp()
        ftp.quit()
    finally:
        ftp.close()
    return got, seconds


def run_download(setup, server, sizes):
    """The server's figure with a reader that costs little (curl writes its
    output in 8 KiB pieces, 135,000 system calls per GiB, and saturates its
    core before the faster servers do); curl's own rate beside it."""
    size = sizes["download"]
    server.wait_idle()
    cpu = cpu_seconds(server.pid)
    got, seconds = raw_retr(setup, server, "download.bin")
    server.wait_idle()
    cpu = cpu_seconds(server.pid) - cpu
    figures = {"dl_rate": size / seconds / 1e6 if got == size else f"failed ({got} bytes)", "dl_cpu": cpu}
    if got != size:
        figures["dl_cpu"] = "-"
    figures.update(run_curl_download(setup, server, sizes))
    return figures


def run_curl_download(setup, server, sizes, tls=False):
    size = sizes["download"]
    rate, cpu_key = ("tls_dl_rate", "tls_dl_cpu") if tls else ("dl_curl_rate", None)
    server.wait_idle()
    cpu = cpu_seconds(server.pid)
    got, _, err, seconds = finish(curl(["-o", "/dev/null", url(setup, server, "download.bin")], 600, tls), 600)
    server.wait_idle()
    cpu = cpu_seconds(server.pid) - cpu
    figures = {rate: size / seconds / 1e6 if got == size else f"failed ({err[:30]})"}
    if cpu_key:
        figures[cpu_key] = cpu if got == size else "-"
    return figures


def run_parallel(setup, server, sizes):
    clients, size = sizes["parallel_clients"], sizes["parallel_size"]
    server.wait_idle()
    cpu = cpu_seconds(server.pid)
    # The curl processes are the bench's children, reaped in finish().
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    procs = [curl(["-o", "/dev/null", url(setup, server, "parallel.bin")], 900)
             for _ in range(clients)]
    results = [finish(p, 900) for p in procs]
    seconds = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    server.wait_idle()
    cpu = cpu_seconds(server.pid) - cpu
    client_cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    short = [r for r in results if r[0] != size]
    if short:
        return {"par_rate": f"{len(short)} failed ({short[0][2][:30]})", "par_cpu": "-", "par_all_cpu": "-"}
    total = clients * size
    return {"par_rate": total / seconds / 1e6, "par_cpu": cpu / (total / GIB),
            "par_all_cpu": (cpu + client_cpu) / (total / GIB)}


def run_upload(setup, server, sizes, tls=False):
    size = sizes["upload"]
    key = "tls_up_rate" if tls else "up_rate"
    name = f"upload-{server.name}.bin"
    _, sent, err, seconds = finish(curl(["-T", setup.upload_source, url(setup, server, name)], 600, tls), 600)
    stored = os.path.join(setup.files, name)
    ok = sent == size and os.path.exists(stored) and os.path.getsize(stored) == size
    if os.path.exists(stored):
        os.unlink(stored)
    return {key: size / seconds / 1e6 if ok else f"failed ({err[:30]})"}


# The peers whose FTPS the bench sets up (one is enough for the ratio).
TLS_SERVERS = {"vendrix", "vsftpd"}


def run_tls(setup, server, sizes):
    if server.name not in TLS_SERVERS:
        return {}
    figures = run_curl_download(setup, server, sizes, tls=True)
    figures.update(run_upload(setup, server, sizes, tls=True))
    return figures


def ftp_login(server, password, timeout=30):
    ftp = ftplib.FTP(timeout=timeout)
    ftp.connect("127.0.0.1", server.port)
    ftp.login(BENCH_USER, password)
    return ftp


def run_list(setup, server, sizes):
    """From LIST to its 226, the listing read raw off the data connection:
    splitting it into lines in Python would cost more than most servers take
    to build it, and would measure the client."""
    ftp = ftp_login(server, setup.password)
    try:
        ftp.cwd("list")
        ftp.voidcmd("TYPE A")
        chunks = []
        start = time.monotonic()
        with ftp.transfercmd("LIST") as data:
            while chunk := data.recv(1 << 20):
                chunks.append(chunk)
        ftp.voidresp()
        ms = (time.monotonic() - start) * 1000
        ftp.quit()
    finally:
        ftp.close()
    names = b"".join(chunks).count(b"file-")
    if names != sizes["list_files"]:
        return {"list_ms": f"{names} names"}
    return {"list_ms": ms}


def run_login(setup, server, sizes):
    times = []
    for _ in range(sizes["logins"]):
        start = time.monotonic()
        ftp = ftp_login(server, setup.password)
        ftp.quit()
        times.append((time.monotonic() - start) * 1000)
        ftp.close()
    return {"login_ms": statistics.median(times)}


def idle_sessions(setup, server, count, seconds):
    """Opens `count` logged-in sessions; (seconds, memory cell, problem)."""
    sessions = Sessions(server.port, setup.password)
    try:
        took = sessions.login(count, seconds)
        time.sleep(1)  # let the forked sessions settle
        pss = memory_kib(server.pid, "Pss") / 1024
        memory = pss if server.forking else Both(pss, memory_kib(server.pid, "Rss") / 1024)
    finally:
        sessions.close()
    server.wait_idle(120)
    return took, memory, sessions.problem


def run_idle_small(setup, server, sizes):
    _, memory, problem = idle_sessions(setup, server, sizes["idle_small"], 300)
    return {"idle_small": problem or memory}


def run_idle_large(setup, server, sizes):
    took, memory, problem = idle_sessions(setup, server, sizes["idle_large"], 900)
    if problem:
        return {"idle_large_mem": problem, "idle_large_s": "-"}
    return {"idle_large_mem": memory, "idle_large_s": took}


def noop_probe(port, password, ready, stop, out):
    """Another session, in a process of its own so that the load's client
    does not delay it: a NOOP every 10 ms until `stop`; puts the median
    reply time in ms (None when it could not log in).

    The load's client and the server keep both cores of a small machine
    busy, and a reply that wakes the probe would then wait up to a
    scheduler slice (about 1 ms) for a core: the figure measured the
    scheduler rather than the server. The probe runs as a real-time
    process where allowed, so it gets a core as soon as its reply is in."""
    latencies = []
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(1))
    except (AttributeError, OSError):
        pass  # not root: an ordinary process, as before
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=30) as s, s.makefile("rb") as f:
            def reply():
                line = f.readline()
                while line and not (line[:3].isdigit() and line[3:4] == b" "):
                    line = f.readline()
                return line

            reply()
            s.sendall(f"USER {BENCH_USER}\r\n".encode())
            reply()
            s.sendall(f"PASS {password}\r\n".encode())
            if reply()[:3] != b"230":
                return
            ready.set()
            while not stop.is_set():
                sent = time.perf_counter()
                s.sendall(b"NOOP\r\n")
                reply()
                latencies.append((time.perf_counter() - sent) * 1000)
                time.sleep(0.01)
    finally:
        ready.set()
        out.put(statistics.median(latencies) if latencies else None)


def command_load(setup, server, sizes):
    """(commands per second, median NOOP ms of another session meanwhile)."""
    context = multiprocessing.get_context("fork")
    ready, stop, out = context.Event(), context.Event(), context.Queue()
    sessions = Sessions(server.port, setup.password)
    probe = None
    try:
        sessions.login(sizes["cmd_clients"], 120)
        if sessions.problem:
            return sessions.problem, None
        probe = context.Process(target=noop_probe, args=(server.port, setup.password, ready, stop, out))
        probe.start()
        ready.wait(30)
        rate = sessions.commands(sizes["cmd_per_client"])
        stop.set()
        noop = out.get(timeout=30)
        return rate, noop if noop is not None else "no NOOP session"
    finally:
        stop.set()
        if probe:
            probe.join(30)
            if probe.is_alive():
                probe.kill()
                probe.join()
        sessions.close()


def run_commands(setup, sizes, rep, gui):
    """The window's cost: vendrix-ftp (offscreen, every command logged to
    its view) against vendrix-ftpd on the same base folder."""
    base = setup.vendrix_base("vendrix-commands", True)
    gui_env = dict(setup.env, QT_QPA_PLATFORM="offscreen")
    results = {}
    for program in ([gui, setup.args.vendrix] if rep % 2 == 0 else [setup.args.vendrix, gui]):
        name = "vendrix-ftp" if program == gui else "vendrix-ftpd"
        server = setup.start_vendrix(program, base, name, gui_env if program == gui else setup.env)
        try:
            results[name] = command_load(setup, server, sizes)
        finally:
            server.stop()
    (with_rate, with_noop), (without_rate, without_noop) = results["vendrix-ftp"], results["vendrix-ftpd"]
    return {"cmd_rate": Pair(with_rate, without_rate), "cmd_noop": Pair(with_noop, without_noop)}


class Both:
    """PSS with RSS beside it (vendrix's memory cells); compares by PSS."""

    def __init__(self, pss, rss):
        self.pss, self.rss = pss, rss


class Pair:
    """"with / without" figures of the window row."""

    def __init__(self, a, b):
        self.a, self.b = a, b


# (group, key, label, higher is better). --only takes group names.
ROWS = [
    ("download", "dl_rate", "{download} download, MB/s", True),
    ("download", "dl_cpu", "server CPU for that download, s", False),
    ("download", "dl_curl_rate", "{download} download with curl, MB/s", True),
    ("parallel", "par_cpu", "server CPU per GiB ({parallel_clients} parallel downloads), s", False),
    ("parallel", "par_all_cpu", "server + curl CPU per GiB (the same downloads), s", False),
    ("upload", "up_rate", "{upload} upload, MB/s", True),
    ("parallel", "par_rate", "{parallel_clients} parallel {parallel_size} downloads, MB/s", True),
    ("list", "list_ms", "LIST of {list_files} files, ms", False),
    ("login", "login_ms", "connect + login + QUIT, ms", False),
    ("idle", "idle_small", "{idle_small} idle sessions, MiB PSS (vendrix: RSS / PSS)", False),
    ("manyidle", "idle_large_mem", "{idle_large} idle sessions, MiB PSS (vendrix: RSS / PSS)", False),
    ("manyidle", "idle_large_s", "{idle_large} idle sessions, s to open", False),
    ("tls", "tls_dl_rate", "{download} download over TLS, MB/s", True),
    ("tls", "tls_dl_cpu", "server CPU for that TLS download, s", False),
    ("tls", "tls_up_rate", "{upload} upload over TLS, MB/s", True),
    ("commands", "cmd_rate", "commands/s with the window open / without ({cmd_clients} x {cmd_per_client} PWD)",
     True),
    ("commands", "cmd_noop", "NOOP ms under that load with the window open / without", False),
]
PEER_GROUPS = {"download": run_download, "parallel": run_parallel, "upload": run_upload, "list": run_list,
               "login": run_login, "idle": run_idle_small, "manyidle": run_idle_large, "tls": run_tls}
# Memory figures start from a freshly started server.
FRESH = {"idle", "manyidle"}
SERVERS = ["vendrix", "vsftpd", "pure-ftpd", "proftpd"]


def size_text(n):
    if n >= GIB and n % GIB == 0:
        return f"{n // GIB} GiB"
    if n >= MIB and n % MIB == 0:
        return f"{n // MIB} MiB"
    return f"{n:,}"


def median_cell(values):
    """The median of a figure's repetitions and the number it compares by."""
    problems = [v for v in values if isinstance(v, str)]
    if problems:
        return problems[0], None
    if isinstance(values[0], Both):
        pss = statistics.median(v.pss for v in values)
        return f"{fmt(statistics.median(v.rss for v in values))} / {fmt(pss)}", pss
    if isinstance(values[0], Pair):
        a = [v.a for v in values]
        b = [v.b for v in values]
        bad = [x for x in a + b if not isinstance(x, (int, float))]
        if bad:
            return str(bad[0]), None
        with_window, without = statistics.median(a), statistics.median(b)
        return f"{fmt(with_window)} / {fmt(without)}", Pair(with_window, without)
    m = statistics.median(values)
    return fmt(m), m


def fmt(x):
    if x >= 100:
        return f"{x:.0f}"
    if x >= 1:
        return f"{x:.2f}"
    return f"{x:.3f}"


def print_table(results, sizes, reps, notes):
    labels = {k: f"{v:,}" if k in COUNTS else size_text(v) for k, v in sizes.items()}
    header = ["figure (median of %d)" % reps, *SERVERS, "vendrix/best"]
    table = []
    for group, key, label, higher in ROWS:
        if key not in results:
            continue
        cells, numbers = [], {}
        for name in SERVERS:
            values = results[key].get(name)
            if not values:
                cells.append("")
                continue
            text, number = median_cell(values)
            cells.append(text)
            numbers[name] = number
        peers = [numbers[p] for p in SERVERS[1:] if numbers.get(p)]
        ratio = ""
        if isinstance(numbers.get("vendrix"), Pair):
            pair = numbers["vendrix"]
            ratio = f"{pair.a / pair.b:.2f} (open/without)" if pair.b else ""
        elif numbers.get("vendrix") and peers:
            best = max(peers) if higher else min(peers)
            ratio = f"{numbers['vendrix'] / best:.2f}"
        table.append([label.format(**labels), *cells, ratio])
    widths = [max(len(str(r[i])) for r in [header] + table) for i in range(len(header))]
    print("  ".join(h.ljust(widths[0]) if i == 0 else h.rjust(widths[i]) for i, h in enumerate(header)))
    for row in table:
        print("  ".join(c.ljust(widths[0]) if i == 0 else str(c).rjust(widths[i]) for i, c in enumerate(row)))
    for note in tls_notes(results):
        print(note)
    for note in notes:
        print(note)


def tls_notes(results):
    """Each server's TLS rate beside its own plain rate, where both ran."""
    lines = []
    for tls_key, plain_key, what in (("tls_dl_rate", "dl_curl_rate", "download"), ("tls_up_rate", "up_rate", "upload")):
        cells = []
        for name in SERVERS:
            tls = results.get(tls_key, {}).get(name)
            plain = results.get(plain_key, {}).get(name)
            if not tls or not plain:
                continue
            t, p = median_cell(tls)[1], median_cell(plain)[1]
            if t and p:
                cells.append(f"{name} {t / p:.2f}")
        if cells:
            lines.append(f"TLS / plain {what} rate: " + ", ".join(cells))
    return lines


def print_samples(results):
    """Every repetition's figure, in the order they ran: the medians hide
    how far apart they lie on a shared machine."""
    def text(v):
        if isinstance(v, Pair):
            return f"{text(v.a)}/{text(v.b)}"
        if isinstance(v, Both):
            return f"{text(v.rss)}/{text(v.pss)}"
        return fmt(v) if isinstance(v, (int, float)) else str(v)

    for _, key, *_ in ROWS:
        for name in SERVERS:
            values = results.get(key, {}).get(name)
            if values:
                print(f"{key} {name}: " + " ".join(text(v) for v in values))


def record(results, name, figures):
    for key, value in figures.items():
        results.setdefault(key, {}).setdefault(name, []).append(value)


def interrupt(*_):
    raise KeyboardInterrupt()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--reps", type=int, default=5, help="repetitions (default 5)")
    parser.add_argument("--quick", action="store_true", help="small sizes and one repetition: a smoke run")
    groups = sorted(set(g for g, *_ in ROWS))
    parser.add_argument("--only", help="comma-separated groups to run: " + ",".join(groups))
    parser.add_argument("--samples", action="store_true", help="also print every repetition's figures")
    parser.add_argument("--vendrix-only", default="",
                        help="comma-separated groups run on vendrix alone, the peers' cells left empty (the forking "
                             "peers take many minutes to open the manyidle group's sessions)")
    parser.add_argument("--vendrix", default=os.path.join(REPO, "build", "release", "app", "vendrix-ftpd"),
                        help="the vendrix-ftpd to measure (default: build/release/app/vendrix-ftpd)")
    parser.add_argument("--vendrix-gui", help="the vendrix-ftp for the window row (default: beside --vendrix)")
    args = parser.parse_args()
    if os.geteuid() != 0:
        parser.error("run as root: the peers need a system account and switch to it per session")
    if not os.access(args.vendrix, os.X_OK):
        parser.error(f"no {args.vendrix}; build it with scripts/build build/release -DCMAKE_BUILD_TYPE=Release")
    args.vendrix = os.path.abspath(args.vendrix)
    gui = args.vendrix_gui or os.path.join(os.path.dirname(os.path.dirname(args.vendrix)), "ui", "vendrix-ftp")
    only = set(args.only.split(",")) if args.only else set(groups)
    alone = set(filter(None, args.vendrix_only.split(",")))
    if (only | alone) - set(groups):
        parser.error("unknown group: " + ",".join(sorted((only | alone) - set(groups))))
    reps = 1 if args.quick else args.reps
    sizes = {k: v[1 if args.quick else 0] for k, v in SIZES.items()}
    raise_open_files()

    # SIGTERM ends the run the way Ctrl-C does: through the cleanup below.
    signal.signal(signal.SIGTERM, interrupt)
    signal.signal(signal.SIGINT, interrupt)  # also when started with SIGINT ignored, as in a background job
    setup = Setup(args, sizes)
    results, notes = {}, []
    try:
        if only & set(PEER_GROUPS):
            print("fetching and unpacking " + ", ".join(PEER_PACKAGES), file=sys.stderr)
            setup.fetch()
            setup.create_account()
            setup.make_files()
        else:
            # The window row runs vendrix alone, on its own account: no
            # system user (another run may be using it) and no big files.
            os.makedirs(setup.files)
        for rep in range(reps):
            order = SERVERS[rep % len(SERVERS):] + SERVERS[:rep % len(SERVERS)]
            for group in [g for g in PEER_GROUPS if g in only]:
                for name in [n for n in order if n == "vendrix" or group not in alone]:
                    print(f"rep {rep + 1}/{reps}: {group} on {name}", file=sys.stderr)
                    try:
                        server = setup.server(name, fresh=group in FRESH)
                        settle(server)
                        record(results, name, PEER_GROUPS[group](setup, server, sizes))
                    except (OSError, RuntimeError, EOFError, ftplib.Error, subprocess.SubprocessError) as e:
                        print(f"  {name}: {e}", file=sys.stderr)
                        failed = "error: " + str(e).splitlines()[0][:30] if str(e) else type(e).__name__
                        record(results, name, {k: failed for g, k, *_ in ROWS if g == group})
            if "commands" in only:
                if os.access(gui, os.X_OK):
                    setup.stop_all()
                    print(f"rep {rep + 1}/{reps}: commands on vendrix-ftp and vendrix-ftpd", file=sys.stderr)
                    record(results, "vendrix", run_commands(setup, sizes, rep, gui))
                elif rep == 0:
                    notes.append(f"window row skipped: no {gui} (build with -DVENDRIX_GUI=ON)")
    except KeyboardInterrupt:
        notes.append("interrupted: figures so far")
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        for proc in CLIENTS:
            proc.kill()
            proc.wait()
        setup.stop_all()
        setup.delete_account()
        setup.remove()
    if results:
        print_table(results, sizes, reps, notes)
        if args.samples:
            print_samples(results)
    return 0


if __name__ == "__main__":
    sys.exit(main())
