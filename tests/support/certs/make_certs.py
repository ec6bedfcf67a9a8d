#!/usr/bin/env python3
"""Writes the test certificates of the mail connection tests into this folder (run once; the
files are committed): a test CA, server certificates for 127.0.0.1 and "localhost" signed by it,
one for another host, one expired, and two self-signed ones. Keys are EC P-256, unencrypted.
`make_certs.py example-test` adds only the certificate of the made-up domain example.test and
its hosts, signed by the CA already here."""
import datetime
import ipaddress
from pathlib import Path

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

HERE = Path(__file__).resolve().parent
LONG_AGO = datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc)
FAR_AHEAD = datetime.datetime(2120, 1, 1, tzinfo=datetime.timezone.utc)


def key():
    return ec.generate_private_key(ec.SECP256R1())


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def write(stem, cert, private):
    (HERE / f"{stem}.crt").write_bytes(cert.public_bytes(serialization.Encoding.PEM))
    (HERE / f"{stem}.key").write_bytes(private.private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))


def leaf(stem, common, names, issuer_cert, issuer_key, start=LONG_AGO, end=FAR_AHEAD):
    private = key()
    san = [x509.IPAddress(ipaddress.ip_address(n)) if n[0].isdigit() else x509.DNSName(n) for n in names]
    builder = (x509.CertificateBuilder()
               .subject_name(name(common))
               .issuer_name(issuer_cert.subject if issuer_cert else name(common))
               .public_key(private.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(start).not_valid_after(end)
               .add_extension(x509.SubjectAlternativeName(san), critical=False)
               .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True))
    cert = builder.sign(issuer_key or private, hashes.SHA256())
    write(stem, cert, private)


def main():
    ca_key = key()
    ca = (x509.CertificateBuilder()
          .subject_name(name("ZELK Vault Test CA")).issuer_name(name("ZELK Vault Test CA"))
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(LONG_AGO).not_valid_after(FAR_AHEAD)
          .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
          .add_extension(x509.KeyUsage(digital_signature=True, key_cert_sign=True, crl_sign=True,
                                       content_commitment=False, key_encipherment=False,
                                       data_encipherment=False, key_agreement=False,
                                       encipher_only=False, decipher_only=False), critical=True)
          .sign(ca_key, hashes.SHA256()))
    write("ca", ca, ca_key)
    leaf("server", "localhost", ["localhost", "127.0.0.1"], ca, ca_key)
    leaf("other-host", "other.example", ["other.example"], ca, ca_key)
    leaf("expired", "localhost", ["localhost", "127.0.0.1"], ca, ca_key,
         end=datetime.datetime(2021, 1, 1, tzinfo=datetime.timezone.utc))
    leaf("self-signed", "localhost", ["localhost", "127.0.0.1"], None, None)
    leaf("self-signed-2", "localhost", ["localhost", "127.0.0.1"], None, None)


def example_test():
    ca = x509.load_pem_x509_certificate((HERE / "ca.crt").read_bytes())
    ca_key = serialization.load_pem_private_key((HERE / "ca.key").read_bytes(), password=None)
    leaf("example-test", "example.test", ["example.test", "*.example.test"], ca, ca_key)


if __name__ == "__main__":
    import sys
    example_test() if sys.argv[1:] == ["example-test"] else main()
