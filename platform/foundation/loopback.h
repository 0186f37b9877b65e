#pragma once

#include <string_view>

namespace platform {

// Whether a host, as a URL or a Host header names it (without the port), is this machine: the name
// "localhost" (in any letter case), an IPv4 address of 127.0.0.0/8 written as an address, or the IPv6
// loopback address, bare or in brackets ("::1", "[::1]", also as an IPv4-mapped 127 address). The
// decision is made on the parsed address, never on how the text begins: "127.example.org" and
// "127.0.0.1.example.org" are names that anyone's DNS may point anywhere.
bool isLoopbackHost(std::string_view host);

}  // namespace platform
