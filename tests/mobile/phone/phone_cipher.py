#!/usr/bin/env python3
"""The phone's password-field cipher, written independently of the desktop's code.

Each input line is "<password hex>:<plain text hex>" (UTF-8 bytes as hexadecimal, so that any
text fits on a line); each output line is the enciphered text as the phone sends it.
"""
import sys

PAD = (b"Gq7^Lm2&Xv9%Tb4$Kw6*Rn1^Ys8&Hd3%Pz5$Jf0*Ue7^Na2&Mc9%Wt4$Bo6*Qx1^Dh8&Ig3%Vl5$Zr0*"
       b"Ak7^Sp2&Fy9%Cu4$Ej6*Ob1^Tn8&Lw3%Rx5$Gm0*Hv7^Kq2&")
assert len(PAD) == 128


def encrypt(password: bytes, plain: bytes) -> str:
    if not password or not plain:
        return ""
    s = 0
    for b in password:
        s ^= b
    k = (s & 127) + 1  # 1-based pad position
    i = 1              # 1-based password position
    out = []
    for d in plain:
        out.append("%02X" % (d ^ PAD[k - 1] ^ password[i - 1]))
        k = 1 if k == 128 else k + 1
        i = 1 if i == len(password) else i + 1
    return "".join(out)


for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    password, plain = line.split(":")
    print(encrypt(bytes.fromhex(password), bytes.fromhex(plain)))
