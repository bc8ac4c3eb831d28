"""A file that can't seek, for archives written as a stream."""


class Pipe:
    """Collects what is written to it and refuses to tell or seek, so that
    zipfile writes to it as to a pipe: the CRC and sizes of each entry go
    only into the data descriptor behind its data."""

    def __init__(self):
        self.data = bytearray()

    def write(self, chunk):
        self.data += chunk
        return len(chunk)

    def flush(self):
        pass

    def tell(self):
        raise OSError("not seekable")

    def seekable(self):
        return False
