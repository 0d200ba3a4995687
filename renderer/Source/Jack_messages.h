#pragma once

// libjack reports every failed attempt to reach a server on standard error, three lines
// each time when none runs. While the device is looked for once a second, an instance
// of this collects those lines, each once; it writes them to the log when it goes,
// unless the attempt before reported the very same lines. Outside an attempt libjack's messages
// go to standard error as before. Message thread only.
class Jack_messages
{
public:
    Jack_messages();
    ~Jack_messages();

    Jack_messages (const Jack_messages&) = delete;
    Jack_messages& operator= (const Jack_messages&) = delete;
};
