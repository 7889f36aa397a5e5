#pragma once

#include <string>
#include <vector>

namespace Orvia::Tests
{
    // `systemctl` (its words after the program's name first) as systemd 252 does it to the unit
    // files of a system whose root is the folder `root`, for the commands the gadget runs:
    // - "enable NAME": for every WantedBy= target of /etc/systemd/system/NAME, the link
    //   /etc/systemd/system/TARGET.wants/NAME naming "/etc/systemd/system/NAME" (an absolute
    //   path of the system, as systemctl writes it); one that is there already is kept, and a
    //   link there naming anything else is replaced;
    // - "disable NAME": those links go, and a .wants folder left empty with them;
    // - "stop NAME": nothing to do here.
    // False, as systemctl's exit status, when the unit file is missing or a link cannot be
    // made or removed (a read-only /etc).
    bool RunLikeSystemctl(const std::string& root, const std::vector<std::string>& command);
}
