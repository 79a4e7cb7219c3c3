"""An X server without some extensions, for the tests: a proxy in front of a real server that
passes every byte through, except that a client asking whether the server has one of them is
asked about a name no server has, and so is told no. It does not pass file descriptors, so
MIT-SHM, which sends them, is always hidden."""

import os
import socket
import struct
import threading

QUERY_EXTENSION = 98


class HidingProxy:
    def __init__(self, display, *hidden):
        self.target = "/tmp/.X11-unix/X" + display.lstrip(":").split(".")[0]
        self.hidden = {name.encode() for name in (*hidden, "MIT-SHM")}
        self.number = self._free_number()
        self.display = f":{self.number}"
        self.path = f"/tmp/.X11-unix/X{self.number}"
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(8)
        self.closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    @staticmethod
    def _free_number():
        for number in range(200, 400):
            if not os.path.exists(f"/tmp/.X11-unix/X{number}") and \
                    not os.path.exists(f"/tmp/.X{number}-lock"):
                return number
        raise RuntimeError("no free display number")

    def close(self):
        self.closed = True
        self.listener.close()
        try:
            os.remove(self.path)
        except FileNotFoundError:
            pass

    def _accept(self):
        while not self.closed:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.target)
            threading.Thread(target=self._pump, args=(server, client), daemon=True).start()
            threading.Thread(target=self._requests, args=(client, server), daemon=True).start()

    @staticmethod
    def _pump(source, sink):
        try:
            while data := source.recv(65536):
                sink.sendall(data)
        except OSError:
            pass
        HidingProxy._end(source, sink)

    @staticmethod
    def _read(source, count):
        data = b""
        while len(data) < count:
            chunk = source.recv(count - len(data))
            if not chunk:
                raise OSError("closed")
            data += chunk
        return data

    def _requests(self, client, server):
        """Passes the client's requests on one at a time, renaming the hidden extension."""
        try:
            setup = self._read(client, 12)
            order = "<" if setup[0:1] == b"l" else ">"
            name_length, data_length = struct.unpack(order + "HH", setup[6:10])
            pad = lambda n: (n + 3) & ~3  # noqa: E731
            server.sendall(setup + self._read(client, pad(name_length) + pad(data_length)))
            while True:
                header = self._read(client, 4)
                length = struct.unpack(order + "H", header[2:4])[0]
                if length == 0:  # BIG-REQUESTS: the length follows, in four-byte units
                    extended = self._read(client, 4)
                    header += extended
                    length = struct.unpack(order + "I", extended)[0]
                body = self._read(client, length * 4 - len(header))
                if header[0] == QUERY_EXTENSION and len(header) == 4:
                    size = struct.unpack(order + "H", body[0:2])[0]
                    if body[4:4 + size] in self.hidden:
                        body = body[:4] + b"\0" * size + body[4 + size:]
                server.sendall(header + body)
        except OSError:
            pass
        self._end(client, server)

    @staticmethod
    def _end(*ends):
        """Ends both directions of a connection, whichever of its two threads gets here first."""
        for end in ends:
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            end.close()
