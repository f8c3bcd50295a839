"""An SMTP sink for the mail tests: accepts mail on 127.0.0.1 and writes what it received.

Usage: SmtpSink.py PORTFILE OUTDIR [CERT KEY [HOST PORT]]
With CERT and KEY it offers STARTTLS; with HOST and PORT as well it listens there and speaks
TLS from the start (implicit TLS) instead. It always offers AUTH PLAIN and LOGIN, so that a client
that sends a password without TLS would be seen doing it. The chosen port is written to
PORTFILE once the sink listens. Each connection N becomes the folder OUTDIR/session-N with:
  commands   the command lines received (AUTH arguments left out)
  tls        "1" when the session switched to TLS
  auth_user, auth_password, auth_tls   what an AUTH carried and whether TLS was on then
  msg-K/     per message: mail_from, rcpt (one per line), raw.eml, and the parsed parts:
             to, from, sender, subject (decoded headers), body (the text part, UTF-8),
             att-J.name / att-J.data (attachments, decoded)
"""
import base64
import email
import email.header
import email.policy
import os
import socket
import ssl
import sys


def write(path, data):
    # Written beside and renamed, so a test reading while the sink rewrites a file (the
    # command log is rewritten after every command) never sees it empty or cut.
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def decoded(value):
    if value is None:
        return ""
    return str(email.header.make_header(email.header.decode_header(value)))


def save_message(folder, mail_from, rcpt, raw):
    os.makedirs(folder)
    write(os.path.join(folder, "mail_from"), mail_from)
    write(os.path.join(folder, "rcpt"), "\n".join(rcpt))
    write(os.path.join(folder, "raw.eml"), raw)
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    for name in ("to", "from", "sender", "subject"):
        write(os.path.join(folder, name), decoded(msg.get(name)))
    body = b""
    att = 0
    for part in msg.walk():
        if part.is_multipart():
            continue
        filename = part.get_filename()
        payload = part.get_payload(decode=True) or b""
        if filename:
            att += 1
            write(os.path.join(folder, "att-%d.name" % att), decoded(filename))
            write(os.path.join(folder, "att-%d.data" % att), payload)
        elif part.get_content_type() == "text/plain" and not body:
            charset = part.get_content_charset() or "utf-8"
            body = payload.decode(charset).encode("utf-8")
    write(os.path.join(folder, "body"), body)


class Session:
    def __init__(self, conn, folder, tls_context, implicit):
        self.conn = conn
        self.folder = folder
        self.tls_context = tls_context
        self.tls = False
        self.buf = b""
        self.commands = []
        self.messages = 0
        os.makedirs(folder)
        if implicit:
            self.conn = tls_context.wrap_socket(conn, server_side=True)
            self.tls = True
            write(os.path.join(folder, "tls"), "1")

    def send(self, line):
        self.conn.sendall(line.encode("ascii") + b"\r\n")

    def readline(self):
        while b"\n" not in self.buf:
            chunk = self.conn.recv(65536)
            if not chunk:
                raise EOFError
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line.rstrip(b"\r")

    def auth(self, user, password):
        write(os.path.join(self.folder, "auth_user"), user)
        write(os.path.join(self.folder, "auth_password"), password)
        write(os.path.join(self.folder, "auth_tls"), "1" if self.tls else "0")
        self.send("235 2.7.0 Authentication successful")

    def run(self):
        mail_from, rcpt = "", []
        self.send("220 sink ESMTP")
        try:
            while True:
                line = self.readline().decode("utf-8", "replace")
                verb = line.split(" ", 1)[0].upper()
                self.commands.append(line if verb != "AUTH" else "AUTH " + line.split(" ")[1].upper())
                self.flush()
                if verb in ("EHLO", "HELO"):
                    lines = ["sink"]
                    if self.tls_context and not self.tls:
                        lines.append("STARTTLS")
                    lines.append("AUTH PLAIN LOGIN")
                    for i, item in enumerate(lines):
                        self.send(("250 " if i == len(lines) - 1 else "250-") + item)
                elif verb == "STARTTLS" and self.tls_context and not self.tls:
                    self.send("220 2.0.0 Ready to start TLS")
                    self.conn = self.tls_context.wrap_socket(self.conn, server_side=True)
                    self.tls = True
                    self.buf = b""
                    write(os.path.join(self.folder, "tls"), "1")
                elif verb == "AUTH":
                    parts = line.split(" ")
                    mech = parts[1].upper()
                    if mech == "PLAIN":
                        if len(parts) > 2:
                            data = parts[2]
                        else:
                            self.send("334 ")
                            data = self.readline().decode()
                        _, user, password = base64.b64decode(data).split(b"\0")
                        self.auth(user, password)
                    elif mech == "LOGIN":
                        if len(parts) > 2:
                            user = base64.b64decode(parts[2])
                        else:
                            self.send("334 VXNlcm5hbWU6")
                            user = base64.b64decode(self.readline())
                        self.send("334 UGFzc3dvcmQ6")
                        password = base64.b64decode(self.readline())
                        self.auth(user, password)
                    else:
                        self.send("504 5.5.4 Unrecognized authentication type")
                elif verb == "MAIL":
                    mail_from, rcpt = line.split(":", 1)[1].strip(), []
                    self.send("250 2.1.0 Ok")
                elif verb == "RCPT":
                    rcpt.append(line.split(":", 1)[1].strip())
                    self.send("250 2.1.5 Ok")
                elif verb == "DATA":
                    self.send("354 End data with <CR><LF>.<CR><LF>")
                    lines = []
                    while True:
                        l = self.readline()
                        if l == b".":
                            break
                        lines.append(l[1:] if l.startswith(b".") else l)
                    self.messages += 1
                    save_message(os.path.join(self.folder, "msg-%d" % self.messages), mail_from, rcpt,
                                 b"\r\n".join(lines) + b"\r\n")
                    self.send("250 2.0.0 Ok: queued")
                elif verb in ("RSET", "NOOP"):
                    self.send("250 2.0.0 Ok")
                elif verb == "QUIT":
                    self.send("221 2.0.0 Bye")
                    break
                else:
                    self.send("502 5.5.2 Error: command not recognized")
        except (EOFError, ConnectionError, ssl.SSLError):
            pass
        finally:
            self.flush()
            self.conn.close()

    def flush(self):
        write(os.path.join(self.folder, "commands"), "\n".join(self.commands))


def main():
    port_file, out = sys.argv[1], sys.argv[2]
    tls_context = None
    if len(sys.argv) > 4:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(sys.argv[3], sys.argv[4])
    implicit = len(sys.argv) > 6
    address = (sys.argv[5], int(sys.argv[6])) if implicit else ("127.0.0.1", 0)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(address)
    server.listen(5)
    write(port_file + ".tmp", str(server.getsockname()[1]))
    os.rename(port_file + ".tmp", port_file)
    n = 0
    while True:
        conn, _ = server.accept()
        n += 1
        try:
            session = Session(conn, os.path.join(out, "session-%d" % n), tls_context, implicit)
        except (ConnectionError, ssl.SSLError):
            conn.close()
            continue
        session.run()


if __name__ == "__main__":
    main()
