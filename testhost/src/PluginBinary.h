// What the host checks of a plugin binary before it hands it to dlopen. The loader maps the file and trusts
// its headers: a FIFO makes it wait for a writer forever, and a truncated library maps pages past the file's
// end, whose first touch ends the process with SIGBUS. So the binary's ELF headers are read here, trusting
// none of their counts and offsets, and a file that would do either is refused with a message.
#pragma once

#include <string>

namespace ofxhost::detail {

// Throws HostError "cannot load 'PATH': REASON" unless `path` is a regular file (a link to one is followed)
// holding an ELF shared object of this machine's class, byte order and architecture, whose program headers
// lie within the file and whose loadable segments end within it.
void checkPluginBinary(const std::string& path);

}  // namespace ofxhost::detail
