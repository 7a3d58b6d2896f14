"""Starts a real vendrix-ftpd for a benchmark: a base folder of its own (or a
quick share), loopback only, stopped and removed at the end."""
import hashlib
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FTPD = os.environ.get("VENDRIX_FTPD", os.path.join(HERE, "..", "build", "dev", "app", "vendrix-ftpd"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def md5_hex(text):
    return hashlib.md5(text.encode()).hexdigest().upper()


class Daemon:
    def __init__(self, *args):
        self.port = free_port()
        self.log = tempfile.NamedTemporaryFile(prefix="vendrix-bench-", suffix=".out", delete=False)
        cmd = [FTPD, "--listen", "127.0.0.1", "--port", str(self.port), *args]
        self.proc = subprocess.Popen(cmd, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + 20
        while time.time() < deadline and self.proc.poll() is None:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1) as s:
                    if s.recv(100).startswith(b"220"):
                        return
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise RuntimeError("vendrix-ftpd did not start: " + self.output())

    def output(self):
        with open(self.log.name, errors="replace") as f:
            return f.read()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        os.unlink(self.log.name)


class BaseFolder:
    """conf/config.ini, conf/users.ini and log/ in a temp folder; every
    account given shares one home directory."""

    def __init__(self, setup, accounts):
        self.path = tempfile.mkdtemp(prefix="vendrix-bench-")
        self.home = os.path.join(self.path, "home") + "/"
        for sub in ("conf", "log", "lng", "home"):
            os.makedirs(os.path.join(self.path, sub))
        with open(os.path.join(self.path, "conf", "config.ini"), "w") as f:
            f.write("[Setup]\nPort=21\n" + "".join(f"{k}={v}\n" for k, v in setup.items()))
        with open(os.path.join(self.path, "conf", "users.ini"), "w") as f:
            for name, keys in accounts.items():
                f.write(f"[{name}]\nPassword={md5_hex('secret')}\nHomePath={self.home}\n"
                        f"Dir0={self.home}|D_________|\n")
                f.write("".join(f"{k}={v}\n" for k, v in keys.items()))

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def curl_get(port, user, name, password="secret"):
    """Starts curl downloading one file to nowhere; returns the process."""
    url = f"ftp://{user}:{password}@127.0.0.1:{port}/{name}"
    return subprocess.Popen(["curl", "-s", "-S", "-o", "/dev/null", "-w", "%{size_download}", url],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
