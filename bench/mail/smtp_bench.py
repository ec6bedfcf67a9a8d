#!/usr/bin/env python3
"""The SMTP send benchmark's other side, with Python's smtplib.

  smtp_bench.py <port> <user> <password> <ca file> <messages file> <from> <to>
      signs in to 127.0.0.1:<port> after STARTTLS (the certificate checked against the CA
      file) and sends every message of the file (each as its size in decimal on a line of its
      own followed by its bytes) on that one connection; prints the seconds from the connect
      to the QUIT, and the number of messages sent.
"""
import smtplib
import ssl
import sys
import time


def main():
    port, user, password, ca, path, sender, recipient = sys.argv[1:8]
    messages = []
    with open(path, "rb") as source:
        data = source.read()
    at = 0
    while at < len(data):
        end = data.index(b"\n", at)
        size = int(data[at:end])
        messages.append(data[end + 1:end + 1 + size])
        at = end + 1 + size
    context = ssl.create_default_context(cafile=ca)
    start = time.perf_counter()
    with smtplib.SMTP("127.0.0.1", int(port)) as client:
        client.starttls(context=context)
        client.login(user, password)
        for message in messages:
            client.sendmail(sender, [recipient], message)
    print(time.perf_counter() - start, len(messages))


main()
