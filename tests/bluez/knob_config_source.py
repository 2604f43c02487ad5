"""The configuration that the mock knob peripheral stores and answers with.

It is the simulated knob device of the USB tests, kept in its state file and
served by knob_state_tool, so both links see one device.
"""

import subprocess

CONFIG_READ_REQUEST_ID = 0x03


def is_config_read_request(data):
    """A config read request: report ID 03 followed only by FF bytes."""
    return (len(data) >= 2 and data[0] == CONFIG_READ_REQUEST_ID
            and all(b == 0xFF for b in data[1:]))


class KnobConfigSource:
    """Talks to one knob_state_tool process for the life of the mock; the
    tool ends when the mock does, at the end of its input."""

    def __init__(self, tool_path, state_path):
        self._tool = subprocess.Popen(
            [tool_path, state_path], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True, bufsize=1)

    def store(self, data):
        """Hands a written value to the device; False when it refuses it."""
        answer = self._ask('write ' + data.hex(' ').upper())
        if answer.startswith('error'):
            raise RuntimeError('knob state: ' + answer)
        return answer == 'ok'

    def config_replies(self):
        """The config packets that a config read request is answered with."""
        replies = []
        line = self._ask('query')
        while line != 'end':
            if line.startswith('error'):
                raise RuntimeError('knob state: ' + line)
            replies.append(bytes.fromhex(line))
            line = self._tool.stdout.readline().rstrip('\n')
        return replies

    def _ask(self, command):
        self._tool.stdin.write(command + '\n')
        self._tool.stdin.flush()
        line = self._tool.stdout.readline()
        if not line:
            raise RuntimeError('knob_state_tool ended')
        return line.rstrip('\n')
