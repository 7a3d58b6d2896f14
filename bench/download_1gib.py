#!/usr/bin/env python3
"""Throughput of one uncapped download: a 1 GiB sparse file over loopback
with curl, served by the real daemon as a quick share. Prints MB/s."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from ftpd_bench import Daemon

SIZE = 1 << 30


def main():
    root = tempfile.mkdtemp(prefix="vendrix-bench-")
    with open(os.path.join(root, "one.gib"), "wb") as f:
        f.truncate(SIZE)
    daemon = Daemon("--root", root)
    try:
        url = f"ftp://anonymous:bench@127.0.0.1:{daemon.port}/one.gib"
        start = time.monotonic()
        out = subprocess.run(["curl", "-s", "-S", "-o", "/dev/null", "-w", "%{size_download}", url],
                             capture_output=True, text=True, check=False)
        seconds = time.monotonic() - start
    finally:
        daemon.stop()
        shutil.rmtree(root, ignore_errors=True)
    size = int(out.stdout.strip() or 0)
    print(f"1 GiB download: {size} bytes in {seconds:.2f} s = {size / seconds / 1e6:.1f} MB/s"
          + (f" [{out.stderr.strip()}]" if out.stderr.strip() else ""))
    return 0 if size == SIZE else 1


if __name__ == "__main__":
    sys.exit(main())
