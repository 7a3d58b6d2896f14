"""The benchmarks' side of the tests' daemon starter (tests/support/ftpd.py):
a real vendrix-ftpd on loopback, on a base folder of its own or a quick share,
stopped and removed at the end."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))

from ftpd import BaseFolder as _BaseFolder  # noqa: E402
from ftpd import Daemon, free_port, md5_hex  # noqa: E402,F401


def BaseFolder(setup, accounts):
    """A base folder whose accounts (name: extra keys) all share its home/
    with the password "secret"."""
    base = _BaseFolder(setup)
    base.write("conf/users.ini", "".join(
        f"[{name}]\nPassword={md5_hex('secret')}\nHomePath={base.home}\nDir0={base.home}|D_________|\n"
        + "".join(f"{k}={v}\n" for k, v in keys.items())
        for name, keys in accounts.items()))
    return base


def curl_get(port, user, name, password="secret"):
    """Starts curl downloading one file to nowhere; returns the process."""
    url = f"ftp://{user}:{password}@127.0.0.1:{port}/{name}"
    return subprocess.Popen(["curl", "-s", "-S", "-o", "/dev/null", "-w", "%{size_download}", url],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
