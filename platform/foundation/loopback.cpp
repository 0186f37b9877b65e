/*
 * Decides whether a host string names this machine. The name "localhost" is tried first, then a
 * bracketed IPv6 address, then the IPv4 form, then a bare IPv6 address. Every address test works
 * on the bytes that inet_pton produced.
 */
#include "platform/foundation/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace platform {
namespace {

bool isLocalhostName(std::string_view host) {
  constexpr std::string_view kLocalhost = "localhost";
  // The four-iterator std::equal requires equal lengths. Only the host side is lowered, which is
  // enough because kLocalhost is all lower case.
  return std::equal(host.begin(), host.end(), kLocalhost.begin(), kLocalhost.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool isLoopbackIPv4(const in_addr& address) {
  return (ntohl(address.s_addr) >> 24) == 127;
}

bool isLoopbackIPv6(std::string_view text) {
  in6_addr address{};
  if (inet_pton(AF_INET6, std::string(text).c_str(), &address) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&address)) return true;
  if (!IN6_IS_ADDR_V4MAPPED(&address)) return false;
  in_addr mapped{};
  // The IPv4 part of ::ffff:a.b.c.d is in the last four bytes, already in network order.
  std::copy_n(address.s6_addr + 12, 4, reinterpret_cast<unsigned char*>(&mapped.s_addr));
  return isLoopbackIPv4(mapped);
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  if (isLocalhostName(host)) return true;
  // The size check keeps "[]" and "[" from being taken as brackets.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return isLoopbackIPv6(host.substr(1, host.size() - 2));
  }
  in_addr ipv4{};
  // inet_pton takes only the dotted-quad form: four decimal numbers, nothing before or after.
  if (inet_pton(AF_INET, std::string(host).c_str(), &ipv4) == 1) return isLoopbackIPv4(ipv4);
  return isLoopbackIPv6(host);
}

}  // namespace platform
