// Program shell. The device: libjack's messages while the device is looked for.
#pragma once

// libjack reports every failed attempt to reach a server on standard error, three lines
// each time when none runs. While the device is looked for once a second, an instance
// of this collects those lines; when it goes, each is written to the log unless it was
// already written since a device last opened. Outside an attempt libjack's messages go
// to the log by the same rule: each line once per outage. Message thread only.
class Jack_messages
{
public:
    Jack_messages();
    ~Jack_messages();

    // A device opened: the next outage's lines are written again.
    static void device_opened();

    Jack_messages (const Jack_messages&) = delete;
    Jack_messages& operator= (const Jack_messages&) = delete;
};
