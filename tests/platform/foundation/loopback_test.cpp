#include "platform/foundation/loopback.h"

#include <gtest/gtest.h>

namespace {

TEST(LoopbackHost, DecidesOnTheAddressNotOnHowTheNameBegins) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"localhost", true},
      {"LocalHost", true},
      {"127.0.0.1", true},
      {"127.255.3.4", true},
      {"::1", true},
      {"[::1]", true},
      {"0:0:0:0:0:0:0:1", true},
      {"[::ffff:127.0.0.1]", true},
      {"127.example.org", false},
      {"127.0.0.1.nip.io", false},
      {"localhost.example.org", false},
      {"127.0.0.1:8080", false},  // a host with its port is not a host
      {"128.0.0.1", false},
      {"10.0.0.1", false},
      {"0.0.0.0", false},
      {"::", false},
      {"[::2]", false},
      {"[::ffff:10.0.0.1]", false},
      {"127.1", false},  // shorthand that only some resolvers take
      {"", false},
      {"[]", false},
  };
  for (const auto& [host, loopback] : cases) EXPECT_EQ(platform::isLoopbackHost(host), loopback) << host;
}

}  // namespace
