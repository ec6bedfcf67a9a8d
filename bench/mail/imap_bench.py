#!/usr/bin/env python3
"""The IMAP benchmark's other side, with Python's own modules.

  imap_bench.py messages <file> <count>
      writes <count> messages made by the email package into one file, each as its size in
      decimal on a line of its own followed by its bytes (CR LF lines); about 5 KB each, every
      tenth with a small attachment. Deterministic.
  imap_bench.py fetch <port> <user> <password>
      signs in to 127.0.0.1:<port> with imaplib, selects INBOX and prints the seconds the
      fetch of every message's flags, size and header block takes, and the number of messages.
  imap_bench.py idle <port> <user> <password> <count>
      signs in with imaplib and idles on INBOX <count> times: prints "ready" once IDLE is under
      way, then the moment (seconds since the epoch) the server tells of a new message, and
      ends that IDLE before the next.
"""
import imaplib
import random
import sys
import time
from email import policy
from email.message import EmailMessage

WORDS = ("meeting agenda project schedule review budget quarterly report minutes lunch colleague "
         "deadline release testing holiday family weekend garden recipe invoice library please "
         "regards thanks today tomorrow about there would could server folder account message").split()


def message(n):
    rng = random.Random(n)
    m = EmailMessage(policy=policy.SMTP)
    m["From"] = "Sender %d <sender%d@example.org>" % (n % 300, n % 300)
    m["To"] = "Reader <reader@example.net>"
    m["Subject"] = "Message %d about the %s" % (n, " ".join(rng.sample(WORDS, 4)))
    m["Date"] = "Tue, 14 Mar 2023 %02d:%02d:00 +0100" % (n // 60 % 24, n % 60)
    m["Message-ID"] = "<bench%d@example.org>" % n
    lines = [" ".join(rng.choice(WORDS) for _ in range(11)).capitalize() + "." for _ in range(52)]
    m.set_content("\n".join(lines) + "\n")
    if n % 10 == 0:
        m.add_attachment(rng.randbytes(1500), maintype="application", subtype="octet-stream",
                         filename="data%d.bin" % n)
    return m.as_bytes()


def write_messages(path, count):
    with open(path, "wb") as out:
        for n in range(count):
            data = message(n)
            out.write(b"%d\n" % len(data))
            out.write(data)


def fetch(port, user, password):
    client = imaplib.IMAP4("127.0.0.1", port)
    client.login(user, password)
    client.select("INBOX", readonly=True)
    start = time.perf_counter()
    kind, data = client.uid("FETCH", "1:*", "(FLAGS RFC822.SIZE RFC822.HEADER)")
    seconds = time.perf_counter() - start
    client.logout()
    if kind != "OK":
        sys.exit("the fetch failed")
    print(seconds, sum(1 for item in data if isinstance(item, tuple)))


def idle(port, user, password, count):
    client = imaplib.IMAP4("127.0.0.1", port)
    client.login(user, password)
    client.select("INBOX")
    for _ in range(count):
        tag = client._new_tag()
        client.send(tag + b" IDLE\r\n")
        if not client.readline().startswith(b"+"):
            sys.exit("no IDLE")
        print("ready", flush=True)
        while not client.readline().rstrip().endswith(b"EXISTS"):
            pass
        print(time.time(), flush=True)
        client.send(b"DONE\r\n")
        while not client.readline().startswith(tag):
            pass
    client.logout()


if __name__ == "__main__":
    if sys.argv[1] == "messages":
        write_messages(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "idle":
        idle(int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5]))
    else:
        fetch(int(sys.argv[2]), sys.argv[3], sys.argv[4])
