"""The local mail receiver: Debian's aiosmtpd on loopback, with a handler that keeps each message as a file.

    /usr/bin/python3 tools/mail_receiver/received_mail.py [--port N] [--dir FOLDER] [--login USER:PASSWORD]
                                                          [--tls CERTIFICATE:KEY] [--idle-limit SECONDS]
                                                          [--session-limit SECONDS] [--commands]

The SMTP conversation is aiosmtpd's; what is ours is where a message goes. Each message taken is written
into FOLDER as "N.eml", N the first number no file there has, readable by its owner only and never over an
earlier one (earlier runs' messages stay). A message that cannot be written is not taken (451) and stays
with its sender; so is one that would take the folder beyond 10,000 messages or 1 GiB, or leave its disk
less than 128 MiB free (452), until messages are taken away. --login makes senders sign in first; --tls
offers STARTTLS with the certificate and key (PEM files) without asking for it.

What a sender can make it hold stays bounded: at most 8 sessions at once (a further sender hears 421 and
tries again later, as SMTP senders do), and a line may not run past 64 KiB without its line end (the session
hears 500 and is closed; SMTP allows 1,000 bytes a line, and a longer one would be refused anyway). A
session that sends nothing for 30 seconds is closed (--idle-limit SECONDS; aiosmtpd's own limit is 300
seconds), and so is one that has not finished a message within 60 seconds of its greeting or its last
message (--session-limit SECONDS), however busy it keeps itself (NOOP, RSET, ...): no sender holds a
session for long without delivering.

It prints "mail receiver listening on smtp://127.0.0.1:PORT" once it listens (--port 0 takes any free
port), then one JSON line per message taken: {"saved": PATH, "from": ..., "to": [...], "user": ...}.
With --commands it also reads lines from its standard input, for tests: "refuse-next" refuses the next
message (554) and answers "refusing next"; "stall-next" leaves the end of the next message's data
unanswered for STALL_SECONDS, as a server that went silent, before it takes the message (a sender that
gives up first leaves it untaken), and answers "stalling next", and then "holding a message unanswered"
once that message's data has come; "sync" answers "synced" once every earlier line is out.

The handler also runs under aiosmtpd's own command line:
    python3 -m aiosmtpd -n -l 127.0.0.1:2525 -c received_mail.SaveToFolder FOLDER
"""

import argparse
import asyncio
import json
import logging
import os
import shutil
import signal
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

MAX_FOLDER_MESSAGES = 10_000
MAX_FOLDER_BYTES = 1 << 30
MIN_FREE_BYTES = 128 << 20
MAX_MESSAGE_BYTES = 32 << 20
MAX_SESSIONS = 8
MAX_LINE_BYTES = 64 << 10
IDLE_LIMIT_SECONDS = 30
SESSION_LIMIT_SECONDS = 60
STALL_SECONDS = 20


def say(line):
    print(line, flush=True)


class SaveToFolder:
    """An aiosmtpd handler that writes each message into a folder of its own."""

    def __init__(self, folder, announce=None):
        self.folder = folder
        self.announce = announce or (lambda mail: say(json.dumps(mail)))
        self.refuse_next = False
        self.stall_next = False
        os.makedirs(folder, mode=0o700, exist_ok=True)

    @classmethod
    def from_cli(cls, parser, *args):
        if len(args) != 1:
            parser.error("SaveToFolder takes the folder to write messages into")
        return cls(args[0])

    async def handle_DATA(self, server, session, envelope):
        if self.refuse_next:
            self.refuse_next = False
            return "554 5.7.1 Message refused"
        if self.stall_next:
            self.stall_next = False
            say("holding a message unanswered")
            # aiosmtpd cancels this wait when the sender closes the connection.
            await asyncio.sleep(STALL_SECONDS)
        content = envelope.original_content or envelope.content
        if not self.has_room_for(len(content)):
            return "452 4.3.1 Insufficient storage: the folder is full"
        saved = self.save(content)
        if saved is None:
            return "451 4.3.0 The message cannot be stored, try again later"
        user = session.auth_data.login.decode("utf-8", "replace") if session.authenticated else ""
        self.announce({"saved": saved, "from": envelope.mail_from, "to": list(envelope.rcpt_tos), "user": user})
        return "250 2.0.0 Message accepted"

    def messages(self):
        with os.scandir(self.folder) as entries:
            return [entry for entry in entries if entry.name.endswith(".eml") and entry.is_file()]

    def has_room_for(self, size):
        try:
            messages = self.messages()
            held = sum(entry.stat().st_size for entry in messages)
            free = shutil.disk_usage(self.folder).free
        except OSError:
            return False
        return (len(messages) < MAX_FOLDER_MESSAGES and held + size <= MAX_FOLDER_BYTES
                and free - size >= MIN_FREE_BYTES)

    def save(self, content):
        """The path written, or None. O_EXCL: a number taken meanwhile, also by another run, is skipped."""
        try:
            taken = {entry.name for entry in self.messages()}
        except OSError:
            return None
        number = 1
        while True:
            name = f"{number}.eml"
            number += 1
            if name in taken:
                continue
            path = os.path.join(self.folder, name)
            try:
                descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600)
            except FileExistsError:
                continue
            except OSError:
                return None
            try:
                with os.fdopen(descriptor, "wb") as file:
                    file.write(content)
                    file.flush()
                    os.fsync(file.fileno())
            except OSError:
                try:
                    os.unlink(path)
                except OSError:
                    pass
                return None
            return path


class BoundedSession(SMTP):
    """aiosmtpd's session, closed as soon as a line runs past MAX_LINE_BYTES without its end (aiosmtpd
    refuses such a line only once it has ended, and keeps its pieces until then, however long it runs), and
    closed once it has gone `session_limit` seconds since its greeting or its last message without finishing
    one. aiosmtpd's own limit is per read, so any command, NOOP say, would hold the session for ever."""

    def __init__(self, handler, on_close, session_limit, **options):
        super().__init__(handler, **options)
        self.on_close = on_close
        self.since_line_end = 0
        self.session_limit = session_limit
        self.overstay = None

    def connection_made(self, transport):
        # Called again with the encrypted transport after STARTTLS, which starts no new session.
        super().connection_made(transport)
        if self.overstay is None:
            self.restart_session_limit()

    def restart_session_limit(self):
        if self.overstay is not None:
            self.overstay.cancel()
        self.overstay = self.loop.call_later(self.session_limit, self.close_overstaying)

    def close_overstaying(self):
        if self.transport is None or self.transport.is_closing():
            return
        self.transport.write(b"421 4.4.2 No message finished in time, closing\r\n")
        self.transport.close()

    async def smtp_DATA(self, arg):
        envelope = self.envelope
        await super().smtp_DATA(arg)
        # aiosmtpd starts a new envelope once a message's data has ended and been answered, taken or not;
        # a DATA refused before its data leaves the envelope as it was.
        if self.envelope is not envelope:
            self.restart_session_limit()

    def data_received(self, data):
        if self.transport is None or self.transport.is_closing():
            return
        line_end = data.rfind(b"\n")
        self.since_line_end = len(data) - line_end - 1 if line_end >= 0 else self.since_line_end + len(data)
        if self.since_line_end > MAX_LINE_BYTES:
            self.transport.write(b"500 5.5.2 Line too long\r\n")
            self.transport.close()
            return
        super().data_received(data)

    def connection_lost(self, error):
        if self.overstay is not None:
            self.overstay.cancel()
        self.on_close()
        super().connection_lost(error)


class Busy(asyncio.Protocol):
    """What a sender beyond MAX_SESSIONS meets: a passing refusal, and the connection closed."""

    def connection_made(self, transport):
        transport.write(b"421 4.3.2 Too many sessions at once, try again later\r\n")
        transport.close()


def bounded_sessions(handler, session_limit, options):
    """The server's protocol factory: a session while fewer than MAX_SESSIONS are open, else Busy."""
    open_sessions = 0

    def closed():
        nonlocal open_sessions
        open_sessions -= 1

    def make():
        nonlocal open_sessions
        if open_sessions >= MAX_SESSIONS:
            return Busy()
        open_sessions += 1
        return BoundedSession(handler, closed, session_limit, **options)

    return make


def only_login(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        accepted = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
                    and auth_data.password == password.encode())
        return AuthResult(success=accepted, handled=False, auth_data=auth_data if accepted else None)
    return authenticate


async def obey_commands(handler):
    reader = asyncio.StreamReader()
    await asyncio.get_running_loop().connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while line := await reader.readline():
        command = line.decode().strip()
        if command == "refuse-next":
            handler.refuse_next = True
            say("refusing next")
        elif command == "stall-next":
            handler.stall_next = True
            say("stalling next")
        elif command == "sync":
            say("synced")
    # The test that started it has gone: so does the receiver.
    asyncio.get_running_loop().stop()


def parse_arguments():
    parser = argparse.ArgumentParser(description="The local mail receiver.")
    parser.add_argument("--port", type=int, default=2525)
    parser.add_argument("--dir", default="build/received-mail")
    parser.add_argument("--login", help="USER:PASSWORD that senders must sign in with")
    parser.add_argument("--tls", help="CERTIFICATE:KEY (PEM files) to offer STARTTLS with")
    parser.add_argument("--idle-limit", type=float, default=IDLE_LIMIT_SECONDS,
                        help="seconds a session may send nothing before it is closed")
    parser.add_argument("--session-limit", type=float, default=SESSION_LIMIT_SECONDS,
                        help="seconds a session may go without finishing a message, since its greeting or "
                             "its last message, before it is closed")
    parser.add_argument("--commands", action="store_true", help="read test commands from standard input")
    arguments = parser.parse_args()
    if arguments.login is not None and ":" not in arguments.login:
        parser.error("--login takes USER:PASSWORD")
    if arguments.tls is not None and ":" not in arguments.tls:
        parser.error("--tls takes CERTIFICATE:KEY")
    if not arguments.idle_limit > 0:
        parser.error("--idle-limit takes a number of seconds above 0")
    if not arguments.session_limit > 0:
        parser.error("--session-limit takes a number of seconds above 0")
    return arguments


def main():
    arguments = parse_arguments()
    # aiosmtpd's notes on each session and setting go to its log; what fails in a session still shows.
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    handler = SaveToFolder(arguments.dir)
    options = {"data_size_limit": MAX_MESSAGE_BYTES, "hostname": "localhost", "timeout": arguments.idle_limit}
    if arguments.login is not None:
        user, password = arguments.login.split(":", 1)
        # Loopback only: nothing on the way to read the password, so no TLS is asked for first.
        warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
        options.update(authenticator=only_login(user, password), auth_required=True, auth_require_tls=False)
    if arguments.tls is not None:
        certificate, key = arguments.tls.split(":", 1)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(certificate, key)
        options.update(tls_context=context)
    loop = asyncio.new_event_loop()
    sessions = bounded_sessions(handler, arguments.session_limit, options)
    server = loop.run_until_complete(loop.create_server(sessions, "127.0.0.1", arguments.port))
    port = server.sockets[0].getsockname()[1]
    say(f"mail receiver listening on smtp://127.0.0.1:{port}")
    for stop in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(stop, loop.stop)
    # The loop holds its tasks weakly: this reference keeps the command reader alive.
    commands = loop.create_task(obey_commands(handler)) if arguments.commands else None
    loop.run_forever()
    if commands is not None:
        commands.cancel()
    server.close()


if __name__ == "__main__":
    main()
