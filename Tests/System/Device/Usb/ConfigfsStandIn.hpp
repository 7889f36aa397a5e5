#pragma once

#include <string>
#include <string_view>

namespace Orvia::Tests
{
    // configfs as the gadget code meets it (drivers/usb/gadget/configfs.c), played on an
    // ordinary folder: the calls answer for the folders below a "usb_gadget" folder as the
    // kernel does, and for any other as the file system does. Each answers 0 or an error number.

    // mkdir(2). A gadget, a language of its strings, a configuration, a language of a
    // configuration's strings and a HID function come with the attribute files the gadget code
    // uses, holding the kernel's defaults ("UDC" a line feed: unbound), and a gadget and a
    // configuration with their default groups ("configs", "functions", "strings"; "strings").
    int MakeLikeConfigfs(const std::string& folder);

    // rmdir(2). A folder goes with its attribute files and its default groups; one that holds a
    // link or a folder of its own, directly or in a default group, stays (ENOTEMPTY), a
    // function that a configuration links stays (EBUSY), and a default group cannot be removed
    // on its own (EPERM).
    int RemoveLikeConfigfs(const std::string& folder);

    // symlink(2) of a function into a configuration: refused (EINVAL) while the gadget is bound.
    int LinkLikeConfigfs(const std::string& target, const std::string& link);

    // unlink(2) of a configuration's link: it unbinds a bound gadget.
    int UnlinkLikeConfigfs(const std::string& link);

    // Whether the kernel refuses writing `bytes` to the attribute `path`: unbinding ("\n" to
    // "UDC") an unbound gadget fails with ENODEV, binding a bound one with EBUSY, binding a
    // controller that the controller class folder does not list with ENODEV (the gadget
    // folder lies below <root>/sys/kernel/config/usb_gadget, the controllers in
    // <root>/sys/class/udc), and a function takes no new value (EBUSY) while a configuration
    // links it. (An empty write, which stores nothing, is the test host's part.)
    int RefuseLikeConfigfs(const std::string& path, std::string_view bytes);

    // Hands the folders, links and writes of the test host to the functions above.
    void UseConfigfsStandIn();
}
