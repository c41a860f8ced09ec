#!/usr/bin/env python3
"""A loopback HTTPS server for the client tests.

usage: https_test_server.py CERT KEY RECORD_PREFIX STATUS BODY_FILE

Listens on 127.0.0.1 at a free port and prints the port. Every accepted TCP
connection is counted in RECORD_PREFIX.connections; every request that arrives
over TLS is written whole (head and body) to RECORD_PREFIX.request-N. The reply
carries STATUS and the bytes of BODY_FILE. With STATUS "silent" the server
accepts, completes the handshake and never answers.
"""
import os
import socket
import ssl
import sys
import threading

cert, key, prefix, status, body_file = sys.argv[1:6]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
with open(body_file, "rb") as f:
    body = f.read()

server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)

lock = threading.Lock()
counts = {"connections": 0, "requests": 0}


def read_request(tls):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = tls.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    expect = False
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
        if name.strip().lower() == b"expect" and value.strip().lower() == b"100-continue":
            expect = True
    if expect and len(rest) < length:
        tls.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
    while len(rest) < length:
        chunk = tls.recv(65536)
        if not chunk:
            break
        rest += chunk
    return head + b"\r\n\r\n" + rest


def handle(connection):
    with lock:
        counts["connections"] += 1
        with open(prefix + ".connections", "w") as f:
            f.write(str(counts["connections"]))
    try:
        tls = context.wrap_socket(connection, server_side=True)
    except (ssl.SSLError, OSError):
        connection.close()
        return
    try:
        request = read_request(tls)
        with lock:
            counts["requests"] += 1
            n = counts["requests"]
        # Written under another name and renamed into place, so that a request
        # counted by its file's name is there whole.
        name = "%s.request-%d" % (prefix, n)
        with open(name + ".part", "wb") as f:
            f.write(request)
        os.replace(name + ".part", name)
        print("request %d" % n, flush=True)
        if status == "silent":
            while tls.recv(65536):
                pass
            return
        reason = {200: "OK", 404: "Not Found", 500: "Internal Server Error"}.get(int(status), "Status")
        head = "HTTP/1.1 %s %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (status, reason, len(body))
        tls.sendall(head.encode("ascii") + body)
        tls.close()
    except (ssl.SSLError, OSError):
        pass


while True:
    client, _ = server.accept()
    threading.Thread(target=handle, args=(client,), daemon=True).start()
